#pragma once

#include <utility>

// Target attributes of the wider kernels. AVX-512 kernels are asked for 512-bit vectors, which
// GCC otherwise avoids; Clang takes them by default and has no such attribute.
#define DSP_AVX2 "avx2"
#if defined(__clang__)
#define DSP_AVX512 "avx512f,avx512dq,avx512bw,avx512vl"
#else
#define DSP_AVX512 "avx512f,avx512dq,avx512bw,avx512vl,prefer-vector-width=512"
#endif

namespace dsp {

// The widest instruction set the processor runs, decided once when the library loads; the code
// is built for the baseline x86-64 and takes its wider kernels only where the processor has them.
enum class Isa { baseline, avx2, avx512 };
Isa cpu_isa();

inline bool cpu_has_avx2() {
    return cpu_isa() >= Isa::avx2;
}

inline bool cpu_has_avx512() {
    return cpu_isa() >= Isa::avx512;
}

// Calls the widest of two or three forms of one kernel that the processor runs, and returns what
// it returns; the forms take the same arguments and give the same results.
template <auto Baseline, auto Avx2, class... Args>
inline decltype(auto) widest(Args&&... args) {
    if (cpu_has_avx2()) return Avx2(std::forward<Args>(args)...);
    return Baseline(std::forward<Args>(args)...);
}

template <auto Baseline, auto Avx2, auto Avx512, class... Args>
inline decltype(auto) widest(Args&&... args) {
    const Isa isa = cpu_isa();
    if (isa == Isa::avx512) return Avx512(std::forward<Args>(args)...);
    if (isa == Isa::avx2) return Avx2(std::forward<Args>(args)...);
    return Baseline(std::forward<Args>(args)...);
}

// One always_inline body compiled for each instruction set, so that its plain loops vectorise
// as wide as the processor allows; run_widest calls the form the processor runs.
template <auto Body, class... Args>
void baseline_form(Args... args) {
    Body(args...);
}

template <auto Body, class... Args>
__attribute__((target(DSP_AVX2))) void avx2_form(Args... args) {
    Body(args...);
}

template <auto Body, class... Args>
__attribute__((target(DSP_AVX512))) void avx512_form(Args... args) {
    Body(args...);
}

template <auto Body, class... Args>
inline void run_widest(Args&&... args) {
    widest<baseline_form<Body, Args...>, avx2_form<Body, Args...>, avx512_form<Body, Args...>>(
        std::forward<Args>(args)...);
}

}  // namespace dsp
