/*
 * Estimates a block's pitch by YIN. It finds squared differences per lag and turns them in place
 * into the cumulative mean normalised difference. It takes the first lag under absolute_threshold,
 * followed down to its local minimum, or else the overall minimum if that is at most 0.35. A
 * parabola then refines the lag. cmnd is sized once at construction and reused by every detect
 * call.
 */
#include "dsp/yin.h"

#include <algorithm>
#include <cmath>

#include "dsp/numeric.h"
#include "yin_difference.h"

namespace dsp {

// Two entries beyond max_lag hold cmnd[0] and lag tau_max + 1, which the parabola reads.
YinDetector::YinDetector(std::size_t max_lag) : cmnd(max_lag + 2, 0.0f) {}

PitchEstimate YinDetector::detect(std::span<const float> x, float sample_rate, float min_hz,
                                  float max_hz) {
    const std::size_t len = x.size();
    const std::size_t tau_max =
        std::min(saturate_size(std::ceil(sample_rate / min_hz)), cmnd.size() - 2);
    const std::size_t tau_min =
        std::max(saturate_size(std::floor(sample_rate / max_hz)), std::size_t{2});
    // tau_min may saturate (max_hz 0 or tiny): compare without forming tau_min + 2.
    if (len < tau_max + 2 || tau_max <= tau_min || tau_max - tau_min <= 2) return {};

    // The window w makes the last lag reach the last sample: (w - 1) + (tau_max + 1) = len - 1.
    const std::size_t w = len - tau_max - 1;
    if (w < tau_max) return {};

    float energy = 0.0f;
    for (std::size_t i = 0; i < w; ++i) energy += x[i] * x[i];
    // Near-silence, with a mean square under 1e-9 over the window, gives no pitch.
    if (energy < static_cast<float>(w) * 1e-9f) return {};

    cmnd[0] = 1.0f;
    yin_differences(x.data(), w, tau_max + 1, cmnd.data());
    float running = 0.0f;
    for (std::size_t tau = 1; tau <= tau_max + 1; ++tau) {
        const float d = cmnd[tau];
        running += d;
        // Each d(tau) becomes d(tau)·tau / Σ d(1..tau); a running sum of zero maps to 1.
        cmnd[tau] = running > 0.0f ? d * static_cast<float>(tau) / running : 1.0f;
    }

    std::size_t tau = tau_max;
    for (std::size_t t = tau_min; t < tau_max; ++t) {
        if (cmnd[t] < absolute_threshold) {
            tau = t;
            while (tau + 1 < tau_max && cmnd[tau + 1] < cmnd[tau]) ++tau;
            break;
        }
    }
    // tau equals tau_max only when no lag passed the threshold, since the walk stops below
    // tau_max.
    if (tau == tau_max) {
        tau = tau_min;
        for (std::size_t t = tau_min + 1; t < tau_max; ++t) {
            if (total_order_key(cmnd[t]) < total_order_key(cmnd[tau])) tau = t;
        }
        // A NaN minimum (a block holding infinities) is no pitch, whatever its sign bit.
        if (!(cmnd[tau] <= 0.35f)) return {};
    }

    const float a = cmnd[tau - 1];
    const float b = cmnd[tau];
    const float c = cmnd[tau + 1];
    // The vertex of the parabola through (tau-1, a), (tau, b), (tau+1, c) lies (a - c) / (2·den)
    // from tau; it is clamped to one lag either way.
    const float den = (a - 2.0f * b) + c;
    float offset = 0.0f;
    if (std::fabs(den) > 1e-12f) offset = std::clamp((a - c) * 0.5f / den, -1.0f, 1.0f);
    if (!std::isfinite(offset)) offset = 0.0f;  // huge inputs can overflow a neighbour

    PitchEstimate result;
    result.found = true;
    result.frequency_hz = sample_rate / (static_cast<float>(tau) + offset);
    // Clarity is 1 minus the normalised difference at the chosen lag, kept within [0, 1].
    result.clarity = std::clamp(1.0f - b, 0.0f, 1.0f);
    return result;
}

}  // namespace dsp
