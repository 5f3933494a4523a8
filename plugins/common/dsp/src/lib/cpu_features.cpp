#include "dsp/cpu_features.h"

namespace dsp {

namespace {

// The AVX-512 kernels use the foundation, doubleword/quadword, byte/word and 128/256-bit forms.
Isa detect_isa() {
    __builtin_cpu_init();  // may run before the runtime's own initialiser
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
        return Isa::avx512;
    }
    return __builtin_cpu_supports("avx2") ? Isa::avx2 : Isa::baseline;
}

const Isa kIsa = detect_isa();

}  // namespace

Isa cpu_isa() {
    return kIsa;
}

}  // namespace dsp
