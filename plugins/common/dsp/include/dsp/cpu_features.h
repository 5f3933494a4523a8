#pragma once

#include <utility>

namespace dsp {

// Whether the processor runs AVX2, decided once when the library loads; the code is built for
// the baseline x86-64 and takes its wider kernels only where this holds.
bool cpu_has_avx2();

// Calls Wide where the processor runs AVX2, Baseline elsewhere: two forms of one kernel that
// take the same arguments and give the same results.
template <auto Baseline, auto Wide, class... Args>
inline void widest(Args&&... args) {
    if (cpu_has_avx2()) {
        Wide(std::forward<Args>(args)...);
    } else {
        Baseline(std::forward<Args>(args)...);
    }
}

// One always_inline body compiled for the baseline and for AVX2, so that its plain loops
// vectorise as wide as the processor allows; run_widest calls the form the processor runs.
template <auto Body, class... Args>
void baseline_form(Args... args) {
    Body(args...);
}

template <auto Body, class... Args>
__attribute__((target("avx2"))) void avx2_form(Args... args) {
    Body(args...);
}

template <auto Body, class... Args>
inline void run_widest(Args&&... args) {
    widest<baseline_form<Body, Args...>, avx2_form<Body, Args...>>(std::forward<Args>(args)...);
}

}  // namespace dsp
