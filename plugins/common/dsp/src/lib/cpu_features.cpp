#include "dsp/cpu_features.h"

namespace dsp {

namespace {

bool detect_avx2() {
    __builtin_cpu_init();  // may run before the runtime's own initialiser
    return __builtin_cpu_supports("avx2");
}

const bool kHasAvx2 = detect_avx2();

}  // namespace

bool cpu_has_avx2() {
    return kHasAvx2;
}

}  // namespace dsp
