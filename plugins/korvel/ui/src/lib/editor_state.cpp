/*
 * Builds the editor's starting state and folds each incoming analysis snapshot into it. The
 * displayed curves are smoothed toward the new values, and activity is recorded when the signal or
 * the cut is non-zero.
 */
#include "korvel/ui/editor_state.h"

#include "korvel/ui/presets.h"

namespace korvel {
namespace {

void smooth(DisplayCurve& current, const DisplayCurve& target, float factor) {
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        // Moves each bin a fixed fraction toward its target: factor 0.45 takes -120 toward -20 to
        // -75.
        current[k] = current[k] + (target[k] - current[k]) * factor;
    }
}

}  // namespace

EditorState EditorState::create(EditorClock::time_point now) {
    EditorState s;
    s.help_text = std::string(kStartingHint);
    s.last_activity = now;
    // Both A/B slots start from the first preset.
    s.slots = {presets()[0].settings, presets()[0].settings};
    s.spectrum_db = filled_curve(-120.0f);
    s.smoothed_db = filled_curve(-120.0f);
    s.baseline_db = filled_curve(-120.0f);
    s.cut_db = filled_curve(0.0f);
    s.focus_db = filled_curve(0.0f);
    s.tone_protection = filled_curve(0.0f);
    return s;
}

void ingest_snapshot(EditorState& state, const Snapshot& s, EditorClock::time_point now) {
    smooth(state.spectrum_db, s.spectrum_db, 0.45f);
    smooth(state.smoothed_db, s.smoothed_db, 0.45f);
    smooth(state.baseline_db, s.baseline_db, 0.45f);
    // The cut and tone curves use a faster factor, and focus_db below is copied without smoothing.
    smooth(state.cut_db, s.cut_db, 0.5f);
    smooth(state.tone_protection, s.tone_protection, 0.5f);
    state.focus_db = s.focus_db;
    state.channels = s.channels;
    state.pitch_hz = s.pitch_hz;
    state.input_peak = s.input_peak;
    state.output_peak = s.output_peak;
    state.transient = s.transient;
    state.sample_rate = s.sample_rate;
    state.fft_size = s.fft_size;

    // NaN fails every comparison, so it never counts as activity.
    bool active = s.input_peak > 1e-6f || s.output_peak > 1e-6f;
    // The loop stops at the first bin that cuts more than 0.001 dB.
    for (std::size_t k = 0; k < DISPLAY_BINS && !active; ++k) active = s.cut_db[k] > 0.001f;
    if (active) state.last_activity = now;
}

}  // namespace korvel
