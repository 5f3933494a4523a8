#include "curve_ops.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include <immintrin.h>

#include "dsp/cpu_features.h"

namespace korvel {

namespace {

constexpr std::size_t kLast = DISPLAY_BINS - 1;

// The monotonic queue, for curves holding NaN (which compares with nothing).
void window_max_queue(const DisplayCurve& v, std::size_t h, DisplayCurve& max) {
    std::array<std::uint16_t, DISPLAY_BINS> queue;
    std::array<float, DISPLAY_BINS> value;  // v may alias max
    std::copy(v.begin(), v.end(), value.begin());
    std::size_t front = 0;
    std::size_t back = 0;  // one past the last queued index
    std::size_t seen = 0;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const std::size_t reach = std::min(kLast, k + h);
        for (; seen <= reach; ++seen) {
            while (back > front && value[queue[back - 1]] <= value[seen]) --back;
            queue[back++] = static_cast<std::uint16_t>(seen);
        }
        while (queue[front] + h < k) ++front;
        max[k] = value[queue[front]];
    }
}

// The larger of an earlier and a later value, the later on a tie: like the queue, which keeps
// the last of equal values (+0 and -0 are equal).
inline float later_max(float earlier, float later) {
    return earlier > later ? earlier : later;
}

// Without NaN, the maxima over windows of doubling width (in a copy padded with -infinity so
// that every window has 2h + 1 entries) give each window as the maximum of two overlapping
// power-of-two spans: the same values as the queue, in a few vectorisable passes, as wide as
// the caller's instruction set.
[[gnu::always_inline]] inline void window_max_passes(const DisplayCurve& v, std::size_t h,
                                                     DisplayCurve& max) {
    __m128 unordered = _mm_setzero_ps();
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 4) {
        const __m128 x = _mm_loadu_ps(&v[k]);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(x, x));
    }
    if (_mm_movemask_ps(unordered) != 0) {
        window_max_queue(v, h, max);
        return;
    }
    h = std::min(h, kLast);  // wider windows clip to the whole axis all the same
    constexpr float kNone = -std::numeric_limits<float>::infinity();
    constexpr std::size_t kPadded = DISPLAY_BINS + 2 * kLast;
    std::array<float, kPadded> a, b;
    const std::size_t n = DISPLAY_BINS + 2 * h;
    std::fill(a.begin(), a.begin() + h, kNone);
    std::copy(v.begin(), v.end(), a.begin() + h);
    std::fill(a.begin() + h + DISPLAY_BINS, a.begin() + n, kNone);
    const std::size_t len = 2 * h + 1;
    float* from = a.data();
    float* to = b.data();
    std::size_t width = 1;  // from[k] is the maximum of padded k .. k + width - 1
    for (; 2 * width <= len; width *= 2) {
        const std::size_t valid = n + 1 - 2 * width;
        for (std::size_t k = 0; k < valid; ++k) to[k] = later_max(from[k], from[k + width]);
        std::swap(from, to);
    }
    const std::size_t second = len - width;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) max[k] = later_max(from[k], from[k + second]);
}

}  // namespace

void window_max(const DisplayCurve& v, std::size_t h, DisplayCurve& max) {
    dsp::run_widest<window_max_passes>(v, h, max);
}

}  // namespace korvel
