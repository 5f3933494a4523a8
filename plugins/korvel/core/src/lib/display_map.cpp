/*
 * Precomputes the tables that tie FFT bins to the log-frequency display points: which bins feed
 * each point, where each bin lands between two points, how far a point's peaks bridge, and the
 * analysis window. Each is a pure function of its arguments.
 */
#include "display_map.h"

#include <algorithm>
#include <cmath>

#include "dsp/numeric.h"

namespace korvel {

DisplayMap build_display_map(float sample_rate, std::size_t fft_size) {
    const float n = static_cast<float>(fft_size);
    const float top_bin = static_cast<float>(fft_size / 2 - 1);
    auto position = [&](float hz) {
        // Fractional bin index of hz, clipped at Nyquist and at fft_size/2 - 1, so an interpolated
        // point's upper bin start + 1 never passes bin fft_size/2.
        return std::min(std::min(hz, sample_rate / 2.0f) * n / sample_rate, top_bin);
    };
    DisplayMap map{};
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const float f = display_bin_hz(k);
        const std::uint64_t lo = dsp::saturate_size(std::ceil(position(f / kHalfStepRatio)));
        const std::uint64_t hi =
            dsp::saturate_size(std::floor(position(f * kHalfStepRatio)) + 1.0f);
        // Two or more whole bins inside the half-step band are averaged. A narrower band
        // interpolates instead: c = 85.33 gives bins 85 and 86, with weight 0.33 on 86.
        if (hi >= lo + 2) {
            map[k] = {lo, hi, 0.0f};
        } else {
            const float c = position(f);
            const float below = std::floor(c);
            const std::uint64_t start = dsp::saturate_size(below);
            map[k] = {start, start, c - below};
        }
    }
    return map;
}

std::vector<BinPlace> bin_to_display(float sample_rate, std::size_t fft_size) {
    std::vector<BinPlace> places(fft_size / 2 + 1);
    const float n = static_cast<float>(fft_size);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const float f = static_cast<float>(i) * sample_rate / n;
        const float g = std::clamp(std::log2(std::max(f, 20.0f) / 20.0f) / kDisplayOctaves * 511.0f,
                                   0.0f, 511.0f);
        const float below = std::floor(g);
        // Capped at 510 so point + 1 stays a valid point; g = 511 gives point 510 with frac 1.
        // Bins under 20 Hz, DC included, land on point 0 with frac 0.
        places[i].point = std::min(dsp::saturate_size(below), std::size_t{510});
        places[i].frac = g >= 511.0f ? 1.0f : g - below;
    }
    return places;
}

BridgeDistance bridge_distance() {
    BridgeDistance reach{};
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const float f = display_bin_hz(k);
        // Octaves from f up to f + 800 Hz, at least one: at 200 Hz it is log2(5) ≈ 2.32, and from
        // 800 Hz up it is always 1.
        const float octaves = std::max(std::log2((f + 800.0f) / f), 1.0f);
        reach[k] = dsp::round_size(octaves / kDisplayStepOctaves);
    }
    return reach;
}

std::vector<float> sqrt_hann_window(std::size_t n) {
    std::vector<float> w(n);
    const float size = static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float phase = static_cast<float>(i) * 6.2831855f / size;
        // Periodic, since it divides by n rather than n - 1; the clamp keeps a rounding error
        // below zero out of sqrt.
        w[i] = std::sqrt(std::max(0.0f, 0.5f - 0.5f * std::cos(phase)));
    }
    return w;
}

}  // namespace korvel
