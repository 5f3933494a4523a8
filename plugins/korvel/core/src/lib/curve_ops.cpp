#include "curve_ops.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <emmintrin.h>

#include "dsp/numeric.h"
#include "keep_max.h"

namespace korvel {

namespace {

constexpr std::size_t kLast = DISPLAY_BINS - 1;

// Slope limit in dB per display point: 12 dB per octave on the display axis.
constexpr double kMaxSlope = static_cast<double>(0.23403016f);

struct Window {
    std::size_t lo, hi;
};

Window window_at(std::size_t k, std::size_t h) {
    return {k > h ? k - h : 0, std::min(kLast, k + h)};
}

}  // namespace

void bridge_peaks(const DisplayCurve& level, const BridgeDistance& reach, DisplayCurve& bridged) {
    if (&bridged != &level) bridged = level;
    const DisplayCurve& l = level;
    // With aliasing the dips are lifted in place; peaks are never lifted (a line between two
    // peaks stays below the higher, and the peaks' own points lie outside every joined span), so
    // peak tests read original values.
    bool have_previous = false;
    std::size_t p = 0;
    for (std::size_t k = 1; k < kLast; ++k) {
        if (!(l[k] >= l[k - 1] && l[k] > l[k + 1])) continue;
        if (have_previous && k - p <= reach[p]) {
            const float lp = l[p];
            const float rise = l[k] - lp;
            const float span = static_cast<float>(k - p);
            for (std::size_t j = p + 1; j < k; ++j) {
                const float line = lp + (static_cast<float>(j - p) / span) * rise;
                bridged[j] = keep_max(bridged[j], line);
            }
        }
        p = k;
        have_previous = true;
    }
}

void box_mean(const DisplayCurve& v, std::size_t h, DisplayCurve& mean) {
    if (h == 0) {
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) mean[k] = std::max(v[k], 0.0f);
        return;
    }
    std::array<double, DISPLAY_BINS + 1> sum;
    sum[0] = 0.0;
    for (std::size_t j = 0; j < DISPLAY_BINS; ++j) sum[j + 1] = sum[j] + v[j];
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const Window w = window_at(k, h);
        const double m = (sum[w.hi + 1] - sum[w.lo]) / static_cast<double>(w.hi - w.lo + 1);
        mean[k] = static_cast<float>(std::max(m, 0.0));
    }
}

void window_max(const DisplayCurve& v, std::size_t h, DisplayCurve& max) {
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

void local_linear_fit(const DisplayCurve& weights, const DisplayCurve& targets, std::size_t h,
                      DisplayCurve& fit, FitScratch& p) {
    // Prefix sums padded by h zero-weight points on the left and h + 1 on the right: the points
    // beyond the axis add exactly 0 to every sum, so each point's window is the difference
    // P[k + 2h + 1] - P[k] of the clipped window's own sums, and the loop below runs without
    // bounds tests.
    h = std::min(h, kLast);  // wider windows clip to the whole axis all the same
    const std::size_t padded = DISPLAY_BINS + 2 * h + 1;
    for (std::size_t j = 0; j <= h; ++j) p.w[j] = p.wx[j] = p.wxx[j] = p.wy[j] = p.wxy[j] = 0.0;
    double sw = 0.0, swx = 0.0, swxx = 0.0, swy = 0.0, swxy = 0.0;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const double w = weights[k];
        const double x = static_cast<double>(k);
        const double y = targets[k];
        sw += w;
        swx += w * x;
        swxx += w * x * x;
        swy += w * y;
        swxy += w * x * y;
        const std::size_t j = h + 1 + k;
        p.w[j] = sw;
        p.wx[j] = swx;
        p.wxx[j] = swxx;
        p.wy[j] = swy;
        p.wxy[j] = swxy;
    }
    for (std::size_t j = h + 1 + DISPLAY_BINS; j < padded; ++j) {
        p.w[j] = sw;
        p.wx[j] = swx;
        p.wxx[j] = swxx;
        p.wy[j] = swy;
        p.wxy[j] = swxy;
    }

    // Two points at a time in SSE2 (the baseline of every x86-64), with the operations in the
    // same order as one point at a time. A window without weight divides by zero into a lane
    // that the selection discards.
    const std::size_t span = 2 * h + 1;
    const __m128d limit = _mm_set1_pd(kMaxSlope);
    const __m128d minus_limit = _mm_set1_pd(-kMaxSlope);
    const __m128d tiny = _mm_set1_pd(1e-6);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    __m128d x = _mm_set_pd(1.0, 0.0);
    static_assert(DISPLAY_BINS % 2 == 0);
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 2, x = _mm_add_pd(x, two)) {
        auto window = [&](const std::array<double, FitScratch::kSize>& sums) {
            return _mm_sub_pd(_mm_loadu_pd(&sums[k + span]), _mm_loadu_pd(&sums[k]));
        };
        const __m128d n = window(p.w);
        const __m128d sx = window(p.wx);
        const __m128d sxx = window(p.wxx);
        const __m128d sy = window(p.wy);
        const __m128d sxy = window(p.wxy);
        const __m128d d = _mm_sub_pd(_mm_mul_pd(n, sxx), _mm_mul_pd(sx, sx));
        const __m128d raw = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(n, sxy), _mm_mul_pd(sx, sy)), d);
        const __m128d limited = _mm_min_pd(_mm_max_pd(raw, minus_limit), limit);
        const __m128d sloped = _mm_cmpgt_pd(d, _mm_mul_pd(tiny, _mm_mul_pd(n, n)));
        const __m128d slope = _mm_and_pd(sloped, limited);
        const __m128d line =
            _mm_add_pd(_mm_div_pd(sy, n), _mm_mul_pd(slope, _mm_sub_pd(x, _mm_div_pd(sx, n))));
        const __m128d target =
            _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&targets[k]))));
        const __m128d empty = _mm_cmplt_pd(n, one);
        const __m128d value = _mm_or_pd(_mm_and_pd(empty, target), _mm_andnot_pd(empty, line));
        _mm_store_sd(reinterpret_cast<double*>(&fit[k]), _mm_castps_pd(_mm_cvtpd_ps(value)));
    }
}

}  // namespace korvel
