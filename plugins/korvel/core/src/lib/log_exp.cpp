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
