#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Numeric conversions with the project's fixed semantics: truncation toward zero that saturates
// at the target's range (negative and NaN give 0 for unsigned targets), rounding half away from
// zero, and maxima/minima that keep the old value when the new one is NaN.
namespace dsp {

template <class U>
constexpr U saturate_unsigned(float x) {
    static_assert(std::numeric_limits<U>::is_integer && !std::numeric_limits<U>::is_signed);
    if (!(x > 0.0f)) return 0;  // negative, zero and NaN
    constexpr float limit = static_cast<float>(std::numeric_limits<U>::max());
    if (x >= limit) return std::numeric_limits<U>::max();
    return static_cast<U>(x);
}

inline std::size_t saturate_size(float x) {
    return saturate_unsigned<std::size_t>(x);
}
inline std::uint32_t saturate_u32(float x) {
    return saturate_unsigned<std::uint32_t>(x);
}

// Half away from zero, then the same saturation as above.
inline std::size_t round_size(float x) {
    return saturate_size(std::round(x));
}

inline float max_keep(float old_value, float candidate) {
    return std::fmax(old_value, candidate);
}
inline float min_keep(float old_value, float candidate) {
    return std::fmin(old_value, candidate);
}

inline bool is_finite_bits(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// Key whose signed order is the IEEE-754 total order of the floats (-NaN < -inf < ... < -0 < +0
// < ... < +inf < +NaN).
inline std::int32_t total_order_key(float x) {
    std::int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace dsp
