#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Numeric conversions with the project's fixed semantics: truncation toward zero that saturates
// at the target's range (negative and NaN give 0 for unsigned targets), rounding half away from
// zero, and a maximum that keeps the old value when the new one is NaN.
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

// Half away from zero, then the same saturation as above.
inline std::size_t round_size(float x) {
    return saturate_size(std::round(x));
}

// The larger value, keeping old_value when the candidate is NaN; a compare and a select, for
// running maxima that never hold NaN themselves.
inline float keep_max(float old_value, float candidate) {
    return candidate > old_value ? candidate : old_value;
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
