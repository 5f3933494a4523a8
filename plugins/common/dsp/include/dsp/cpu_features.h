#pragma once

namespace dsp {

// Whether the processor runs AVX2, decided once when the library loads; the code is built for
// the baseline x86-64 and takes its wider kernels only where this holds.
bool cpu_has_avx2();

}  // namespace dsp
