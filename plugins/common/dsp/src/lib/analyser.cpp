/*
 * Builds an analyser whose window length is window_ms at sample_rate, clamped to 64 ... 1048576
 * samples; for example, 20 ms at 48000 Hz gives 960.
 */
#include "dsp/analyser.h"

#include <algorithm>

#include "dsp/hann_window.h"
#include "dsp/numeric.h"

namespace dsp {

Analyser Analyser::create(float sample_rate, float window_ms) {
    const std::size_t n = saturate_size(window_ms * sample_rate * 0.001f);
    Analyser a;
    a.window = hann_window(std::clamp(n, MIN_WINDOW, MAX_WINDOW));
    a.frame.assign(a.window.size(), 0.0f);
    a.levels_db.fill(-120.0f);
    a.sample_rate = sample_rate;
    return a;
}

}  // namespace dsp
