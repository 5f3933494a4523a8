#include "curve_ops.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "dsp/numeric.h"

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
                bridged[j] = dsp::max_keep(bridged[j], line);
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
                      DisplayCurve& fit) {
    std::array<double, DISPLAY_BINS + 1> sw, swx, swxx, swy, swxy;
    sw[0] = swx[0] = swxx[0] = swy[0] = swxy[0] = 0.0;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const double w = weights[k];
        const double x = static_cast<double>(k);
        const double y = targets[k];
        sw[k + 1] = sw[k] + w;
        swx[k + 1] = swx[k] + w * x;
        swxx[k + 1] = swxx[k] + w * x * x;
        swy[k + 1] = swy[k] + w * y;
        swxy[k + 1] = swxy[k] + w * x * y;
    }
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const Window win = window_at(k, h);
        const double n = sw[win.hi + 1] - sw[win.lo];
        if (n < 1.0) {
            fit[k] = targets[k];
            continue;
        }
        const double sx = swx[win.hi + 1] - swx[win.lo];
        const double sxx = swxx[win.hi + 1] - swxx[win.lo];
        const double sy = swy[win.hi + 1] - swy[win.lo];
        const double sxy = swxy[win.hi + 1] - swxy[win.lo];
        const double d = n * sxx - sx * sx;
        double slope = 0.0;
        if (d > 1e-6 * n * n) slope = std::clamp((n * sxy - sx * sy) / d, -kMaxSlope, kMaxSlope);
        fit[k] = static_cast<float>(sy / n + slope * (static_cast<double>(k) - sx / n));
    }
}

}  // namespace korvel
