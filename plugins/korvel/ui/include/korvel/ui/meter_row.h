#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/gui/color.h"
#include "framework/gui/ui.h"
#include "korvel/settings.h"
#include "korvel/snapshot.h"
#include "korvel/ui/editor_state.h"

namespace korvel {

inline constexpr std::array<std::string_view, 12> NOTE_NAMES = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                "F#", "G",  "G#", "A",  "A#", "B"};

// A linear peak in dB, floored at 1e-6 (NaN counts as the floor).
float peak_db(float peak);
// "{:>6.1} dBFS".
std::string level_text(float db);
// The OUT value's colour: the accent from 0 dB up.
fw::gui::Color32 output_level_colour(float db);
// The largest cut, never below 0; NaN points are skipped.
float largest_cut(const DisplayCurve& cut_db);
// "{:>4.1} dB".
std::string cut_text(float db);
// "{:>3.0} %" of transient × 100.
std::string guard_text(float transient);
// The nearest note name with its octave, A4 at 440 Hz; "—" without a pitch.
std::string note_text(float pitch_hz);
// "{:.1} ms latency  ·  Mono" or "... Stereo linked".
std::string latency_text(std::uint32_t fft_size, float sample_rate, std::uint64_t channels);

// IN, OUT, CUT, GUARD and, while the tone guard is on, NOTE; the latency flush right.
void draw_meters(fw::gui::Ui& row, const EditorState& state, const Settings& working);

}  // namespace korvel
