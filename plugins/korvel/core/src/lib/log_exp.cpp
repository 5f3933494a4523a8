#include "log_exp.h"

#include "dsp/cpu_features.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvel {

namespace {

// log(m) = 2 atanh(s), s = (m - 1) / (m + 1): coefficients 2 / (2k + 1) of s^(2k+1).
constexpr double kAtanh[] = {2.0,        2.0 / 3.0,  2.0 / 5.0,  2.0 / 7.0,
                             2.0 / 9.0,  2.0 / 11.0, 2.0 / 13.0, 2.0 / 15.0,
                             2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0, 2.0 / 23.0};
constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;
constexpr double kLog10Of2 = 0x1.34413509f79ffp-2;
constexpr double kLog10OfE = 0x1.bcb7b1526e50ep-2;

double mantissa_log10(double m, double e) {
    // m in [sqrt(1/2), sqrt(2)).
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = kAtanh[11];
    for (int k = 10; k >= 0; --k) p = p * s2 + kAtanh[k];
    return e * kLog10Of2 + (p * s) * kLog10OfE;
}

}  // namespace

float log10_of(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    double e = static_cast<double>(static_cast<std::int32_t>(bits >> 23) - 127);
    const std::uint32_t mbits = (bits & 0x007fffffu) | 0x3f800000u;
    float mf;
    std::memcpy(&mf, &mbits, sizeof mf);
    double m = mf;
    if (m * kSqrtHalf >= 1.0) {  // m >= sqrt(2): halve it
        m *= 0.5;
        e += 1.0;
    }
    return static_cast<float>(mantissa_log10(m, e));
}

}  // namespace korvel

namespace korvel {

namespace {

// log(1 + f) = f - f^2/2 + s (f^2/2 + R(s^2)), s = f / (2 + f), with R's minimax coefficients
// for |s| < 0.1716. f is exact, so the result's error is a fraction of its last place; the
// hi/lo splits keep the scaling by 1/ln 10 and the exponent's log10 2 from adding to it.
constexpr float kLg1 = 0xaaaaaa.0p-24f;
constexpr float kLg2 = 0xccce13.0p-25f;
constexpr float kLg3 = 0x91e9ee.0p-25f;
constexpr float kLg4 = 0xf89e26.0p-26f;
constexpr float kInvLn10Hi = 0x1.bccp-2f;  // 12 bits
constexpr float kInvLn10Lo = -0x1.09d5b2p-15f;
constexpr float kLog10Of2Hi = 0x1.3441p-2f;  // 17 bits: times an exponent, exact
constexpr float kLog10Of2Lo = 0x1.a84fb6p-21f;

// 10^r = e^(r ln 10), Taylor to r^7 for |r| <= log10(2) / 2; 2^n carries the rest.
constexpr float kLog2Of10 = 0x1.a934f0p+1f;
constexpr float kRoundMagic = 0x1.8p23f;  // adding and taking it away rounds to an integer
constexpr float kExpC[] = {1.0f,           0x1.26bb1cp+1f, 0x1.53524cp+1f, 0x1.0470fp+1f,
                           0x1.2bd760p+0f, 0x1.1429fep-1f, 0x1.a7ed70p-3f, 0x1.16e4dep-4f};

// One body for the scalar and both vector widths (GCC vector types take the same operators),
// so that every form performs the same single-precision operations in the same order.
template <class F, class U>
[[gnu::always_inline]] inline U to_bits(F v) {
    U b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

template <class F, class U>
[[gnu::always_inline]] inline F from_bits(U b) {
    F v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

template <class F, class U>
[[gnu::always_inline]] inline F log10_body(F x) {
    const U bits = to_bits<F, U>(x);
    // Mantissas at or above sqrt 2 are halved, so that m lies in [sqrt(1/2), sqrt 2).
    const U big = ((bits & 0x007fffffu) + 0x4afb0du) & 0x800000u;
    const U k_int = ((bits >> 23) & 0xffu) - 127u + (big >> 23);
    F k;
    if constexpr (sizeof(F) == sizeof(float)) {
        k = static_cast<float>(static_cast<std::int32_t>(k_int));
    } else {
        using I = decltype(k_int > k_int);  // the signed integer vector of this width
        k = __builtin_convertvector(reinterpret_cast<I>(k_int), F);
    }
    const F m = from_bits<F, U>((bits & 0x007fffffu) | (big ^ 0x3f800000u));
    const F f = m - 1.0f;
    const F s = f / (2.0f + f);
    const F z = s * s;
    const F w = z * z;
    const F r_poly = z * (kLg1 + w * kLg3) + w * (kLg2 + w * kLg4);
    const F hfsq = 0.5f * f * f;
    const F r = s * (hfsq + r_poly);
    const F hi = from_bits<F, U>(to_bits<F, U>(f - hfsq) & 0xfffff000u);
    const F lo = ((f - hi) - hfsq) + r;
    return k * kLog10Of2Lo + (lo + hi) * kInvLn10Lo + lo * kInvLn10Hi + hi * kInvLn10Hi +
           k * kLog10Of2Hi;
}

template <class F, class U>
[[gnu::always_inline]] inline F exp10_body(F y) {
    const F n = (y * kLog2Of10 + kRoundMagic) - kRoundMagic;
    const F r = (y - n * kLog10Of2Hi) - n * kLog10Of2Lo;
    F p = F{} + kExpC[7];
    for (int k = 6; k >= 0; --k) p = p * r + kExpC[k];
    // n + 127 in the exponent field: n + 2^23 + 2^22 + 127 has it in its low mantissa bits.
    const U scale = to_bits<F, U>(n + kRoundMagic + 127.0f) << 23;
    return p * from_bits<F, U>(scale);
}

// max(10 log10(max(power, 1e-30)), -160) with std::max's operand order, so that NaN stays NaN.
template <class F, class U>
[[gnu::always_inline]] inline F level_db_body(F power) {
    const F floored = power < 1e-30f ? F{} + 1e-30f : power;
    const F db = 10.0f * log10_body<F, U>(floored);
    return db < -160.0f ? F{} - 160.0f : db;
}

typedef float F4 __attribute__((vector_size(16)));
typedef std::uint32_t U4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef std::uint32_t U8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef std::uint32_t U16 __attribute__((vector_size(64)));

template <class F, class U, F (*body)(F)>
[[gnu::always_inline]] inline std::size_t run_kernel(const float* in, float* out, std::size_t n) {
    constexpr std::size_t width = sizeof(F) / sizeof(float);
    std::size_t i = 0;
    for (; i + width <= n; i += width) {
        F v;
        std::memcpy(&v, in + i, sizeof v);
        v = body(v);
        std::memcpy(out + i, &v, sizeof v);
    }
    return i;
}

}  // namespace

float log10_single(float x) {
    return log10_body<float, std::uint32_t>(x);
}
float exp10_single(float y) {
    return exp10_body<float, std::uint32_t>(y);
}

float level_db_single(float power) {
    return level_db_body<float, std::uint32_t>(power);
}

std::size_t level_db_single_sse2(const float* power, float* out, std::size_t n) {
    return run_kernel<F4, U4, level_db_body<F4, U4>>(power, out, n);
}

__attribute__((target("avx2"))) std::size_t level_db_single_avx2(const float* power, float* out,
                                                                 std::size_t n) {
    return run_kernel<F8, U8, level_db_body<F8, U8>>(power, out, n);
}

__attribute__((target(DSP_AVX512))) std::size_t level_db_single_avx512(const float* power,
                                                                       float* out, std::size_t n) {
    return run_kernel<F16, U16, level_db_body<F16, U16>>(power, out, n);
}

void level_db_single(const float* power, float* out, std::size_t n) {
    std::size_t i = dsp::widest<level_db_single_sse2, level_db_single_avx2, level_db_single_avx512>(
        power, out, n);
    for (; i < n; ++i) out[i] = level_db_single(power[i]);
}

std::size_t log10_single_sse2(const float* x, float* out, std::size_t n) {
    return run_kernel<F4, U4, log10_body<F4, U4>>(x, out, n);
}

std::size_t exp10_single_sse2(const float* y, float* out, std::size_t n) {
    return run_kernel<F4, U4, exp10_body<F4, U4>>(y, out, n);
}

__attribute__((target("avx2"))) std::size_t log10_single_avx2(const float* x, float* out,
                                                              std::size_t n) {
    return run_kernel<F8, U8, log10_body<F8, U8>>(x, out, n);
}

__attribute__((target("avx2"))) std::size_t exp10_single_avx2(const float* y, float* out,
                                                              std::size_t n) {
    return run_kernel<F8, U8, exp10_body<F8, U8>>(y, out, n);
}

__attribute__((target(DSP_AVX512))) std::size_t log10_single_avx512(const float* x, float* out,
                                                                    std::size_t n) {
    return run_kernel<F16, U16, log10_body<F16, U16>>(x, out, n);
}

__attribute__((target(DSP_AVX512))) std::size_t exp10_single_avx512(const float* y, float* out,
                                                                    std::size_t n) {
    return run_kernel<F16, U16, exp10_body<F16, U16>>(y, out, n);
}

void log10_single(const float* x, float* out, std::size_t n) {
    std::size_t i =
        dsp::widest<log10_single_sse2, log10_single_avx2, log10_single_avx512>(x, out, n);
    for (; i < n; ++i) out[i] = log10_single(x[i]);
}

void exp10_single(const float* y, float* out, std::size_t n) {
    std::size_t i =
        dsp::widest<exp10_single_sse2, exp10_single_avx2, exp10_single_avx512>(y, out, n);
    for (; i < n; ++i) out[i] = exp10_single(y[i]);
}

}  // namespace korvel
