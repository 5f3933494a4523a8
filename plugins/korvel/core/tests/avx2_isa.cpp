// Linked in place of the processor check, so that a test binary runs the AVX2 kernels where the
// processor has AVX-512 too.
#include "dsp/cpu_features.h"

namespace dsp {

Isa cpu_isa() {
    static const Isa isa = __builtin_cpu_supports("avx2") ? Isa::avx2 : Isa::baseline;
    return isa;
}

}  // namespace dsp
