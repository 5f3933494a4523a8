#include "log_exp.h"

#include "cpu_features.h"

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

// 1 / k! for the exponential's series.
constexpr double kExp[] = {1.0,
                           1.0,
                           1.0 / 2,
                           1.0 / 6,
                           1.0 / 24,
                           1.0 / 120,
                           1.0 / 720,
                           1.0 / 5040,
                           1.0 / 40320,
                           1.0 / 362880,
                           1.0 / 3628800,
                           1.0 / 39916800,
                           1.0 / 479001600,
                           1.0 / 6227020800.0};
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
// ln 10 split so that a float times the high part (28 bits) is exact in double.
constexpr double kLn10Hi = 0x1.26bb1bcp+1;
constexpr double kLn10Lo = -0x1.2aaba9f48ad49p-29;
// ln 2 split so that a small integer times the high part (42 bits) is exact.
constexpr double kLn2Hi = 0x1.62e42fefa38p-1;
constexpr double kLn2Lo = 0x1.ef35793c7673p-45;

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

float exp10_of(float y) {
    const double yd = y;
    const double z = yd * kLn10Hi + yd * kLn10Lo;
    const double n = std::nearbyint(z * kInvLn2);
    const double r = (yd * kLn10Hi - n * kLn2Hi) + (yd * kLn10Lo - n * kLn2Lo);
    double p = kExp[13];
    for (int k = 12; k >= 0; --k) p = p * r + kExp[k];
    const std::int64_t scale_bits = (static_cast<std::int64_t>(n) + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return static_cast<float>(p * scale);
}

std::size_t log10_sse2(const float* x, float* out, std::size_t n) {
    const __m128i mantissa_mask = _mm_set1_epi32(0x007fffff);
    const __m128i one_bits = _mm_set1_epi32(0x3f800000);
    const __m128i bias = _mm_set1_epi32(127);
    const __m128d sqrt_half = _mm_set1_pd(kSqrtHalf);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d half = _mm_set1_pd(0.5);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i bits = _mm_castpd_si128(_mm_load_sd(reinterpret_cast<const double*>(x + i)));
        const __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), bias);
        __m128d e = _mm_cvtepi32_pd(exponent);
        const __m128i mbits = _mm_or_si128(_mm_and_si128(bits, mantissa_mask), one_bits);
        __m128d m = _mm_cvtps_pd(_mm_castsi128_ps(mbits));
        const __m128d big = _mm_cmpge_pd(_mm_mul_pd(m, sqrt_half), one);
        m = _mm_or_pd(_mm_and_pd(big, _mm_mul_pd(m, half)), _mm_andnot_pd(big, m));
        e = _mm_add_pd(e, _mm_and_pd(big, one));
        const __m128d s = _mm_div_pd(_mm_sub_pd(m, one), _mm_add_pd(m, one));
        const __m128d s2 = _mm_mul_pd(s, s);
        __m128d p = _mm_set1_pd(kAtanh[11]);
        for (int k = 10; k >= 0; --k) p = _mm_add_pd(_mm_mul_pd(p, s2), _mm_set1_pd(kAtanh[k]));
        const __m128d result = _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kLog10Of2)),
                                          _mm_mul_pd(_mm_mul_pd(p, s), _mm_set1_pd(kLog10OfE)));
        _mm_store_sd(reinterpret_cast<double*>(out + i), _mm_castps_pd(_mm_cvtpd_ps(result)));
    }
    return i;
}

std::size_t exp10_sse2(const float* y, float* out, std::size_t n) {
    const __m128d inv_ln2 = _mm_set1_pd(kInvLn2);
    const __m128d ln10_hi = _mm_set1_pd(kLn10Hi);
    const __m128d ln10_lo = _mm_set1_pd(kLn10Lo);
    const __m128d ln2_hi = _mm_set1_pd(kLn2Hi);
    const __m128d ln2_lo = _mm_set1_pd(kLn2Lo);
    const __m128i bias = _mm_set1_epi64x(1023);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d yd =
            _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(y + i))));
        const __m128d hi = _mm_mul_pd(yd, ln10_hi);
        const __m128d lo = _mm_mul_pd(yd, ln10_lo);
        const __m128d z = _mm_add_pd(hi, lo);
        // Round to nearest even, as nearbyint does in the default mode.
        const __m128i ni = _mm_cvtpd_epi32(_mm_mul_pd(z, inv_ln2));
        const __m128d nd = _mm_cvtepi32_pd(ni);
        const __m128d r = _mm_add_pd(_mm_sub_pd(hi, _mm_mul_pd(nd, ln2_hi)),
                                     _mm_sub_pd(lo, _mm_mul_pd(nd, ln2_lo)));
        __m128d p = _mm_set1_pd(kExp[13]);
        for (int k = 12; k >= 0; --k) p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(kExp[k]));
        const __m128i n64 = _mm_unpacklo_epi32(ni, _mm_srai_epi32(ni, 31));
        const __m128d scale = _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(n64, bias), 52));
        _mm_store_sd(reinterpret_cast<double*>(out + i),
                     _mm_castps_pd(_mm_cvtpd_ps(_mm_mul_pd(p, scale))));
    }
    return i;
}

// The same steps four values at a time where the processor has AVX2.
__attribute__((target("avx2"))) std::size_t log10_avx2(const float* x, float* out, std::size_t n) {
    const __m128i mantissa_mask = _mm_set1_epi32(0x007fffff);
    const __m128i one_bits = _mm_set1_epi32(0x3f800000);
    const __m128i bias = _mm_set1_epi32(127);
    const __m256d sqrt_half = _mm256_set1_pd(kSqrtHalf);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), bias);
        __m256d e = _mm256_cvtepi32_pd(exponent);
        const __m128i mbits = _mm_or_si128(_mm_and_si128(bits, mantissa_mask), one_bits);
        __m256d m = _mm256_cvtps_pd(_mm_castsi128_ps(mbits));
        const __m256d big = _mm256_cmp_pd(_mm256_mul_pd(m, sqrt_half), one, _CMP_GE_OQ);
        m = _mm256_blendv_pd(m, _mm256_mul_pd(m, half), big);
        e = _mm256_add_pd(e, _mm256_and_pd(big, one));
        const __m256d s = _mm256_div_pd(_mm256_sub_pd(m, one), _mm256_add_pd(m, one));
        const __m256d s2 = _mm256_mul_pd(s, s);
        __m256d p = _mm256_set1_pd(kAtanh[11]);
        for (int k = 10; k >= 0; --k) {
            p = _mm256_add_pd(_mm256_mul_pd(p, s2), _mm256_set1_pd(kAtanh[k]));
        }
        const __m256d result =
            _mm256_add_pd(_mm256_mul_pd(e, _mm256_set1_pd(kLog10Of2)),
                          _mm256_mul_pd(_mm256_mul_pd(p, s), _mm256_set1_pd(kLog10OfE)));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(result));
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t exp10_avx2(const float* y, float* out, std::size_t n) {
    const __m256d inv_ln2 = _mm256_set1_pd(kInvLn2);
    const __m256d ln10_hi = _mm256_set1_pd(kLn10Hi);
    const __m256d ln10_lo = _mm256_set1_pd(kLn10Lo);
    const __m256d ln2_hi = _mm256_set1_pd(kLn2Hi);
    const __m256d ln2_lo = _mm256_set1_pd(kLn2Lo);
    const __m256i bias = _mm256_set1_epi64x(1023);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d yd = _mm256_cvtps_pd(_mm_loadu_ps(y + i));
        const __m256d hi = _mm256_mul_pd(yd, ln10_hi);
        const __m256d lo = _mm256_mul_pd(yd, ln10_lo);
        const __m256d z = _mm256_add_pd(hi, lo);
        const __m128i ni = _mm256_cvtpd_epi32(_mm256_mul_pd(z, inv_ln2));
        const __m256d nd = _mm256_cvtepi32_pd(ni);
        const __m256d r = _mm256_add_pd(_mm256_sub_pd(hi, _mm256_mul_pd(nd, ln2_hi)),
                                        _mm256_sub_pd(lo, _mm256_mul_pd(nd, ln2_lo)));
        __m256d p = _mm256_set1_pd(kExp[13]);
        for (int k = 12; k >= 0; --k) {
            p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(kExp[k]));
        }
        const __m256i n64 = _mm256_cvtepi32_epi64(ni);
        const __m256d scale =
            _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(n64, bias), 52));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_mul_pd(p, scale)));
    }
    return i;
}

void log10_of(const float* x, float* out, std::size_t n) {
    std::size_t i = cpu_has_avx2() ? log10_avx2(x, out, n) : log10_sse2(x, out, n);
    for (; i < n; ++i) out[i] = log10_of(x[i]);
}

void exp10_of(const float* y, float* out, std::size_t n) {
    std::size_t i = cpu_has_avx2() ? exp10_avx2(y, out, n) : exp10_sse2(y, out, n);
    for (; i < n; ++i) out[i] = exp10_of(y[i]);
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

typedef float F4 __attribute__((vector_size(16)));
typedef std::uint32_t U4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef std::uint32_t U8 __attribute__((vector_size(32)));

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

void log10_single(const float* x, float* out, std::size_t n) {
    std::size_t i = cpu_has_avx2() ? log10_single_avx2(x, out, n) : log10_single_sse2(x, out, n);
    for (; i < n; ++i) out[i] = log10_single(x[i]);
}

void exp10_single(const float* y, float* out, std::size_t n) {
    std::size_t i = cpu_has_avx2() ? exp10_single_avx2(y, out, n) : exp10_single_sse2(y, out, n);
    for (; i < n; ++i) out[i] = exp10_single(y[i]);
}

}  // namespace korvel
