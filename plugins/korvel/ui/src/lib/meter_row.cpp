/*
 * Builds the editor's meter row. Input and output peaks, the largest cut, the transient guard, the
 * detected note and the latency are turned into short strings by pure formatters and drawn as
 * chips. After the chips, the latency line is right-aligned in whatever width the row has left.
 * draw_meters only reads the editor state and the working settings.
 */
#include "korvel/ui/meter_row.h"

#include <cmath>
#include <cstdio>

#include "controls.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace korvel {
namespace {

// Output longer than 63 characters is cut off by snprintf.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Clamps to the 32-bit range so that a huge or infinite pitch cannot overflow the conversion; NaN
// gives 0.
std::int64_t saturate_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483648LL;
    return static_cast<std::int64_t>(v);
}

}  // namespace

float peak_db(float peak) {
    // Peaks at or below 1e-6, and NaN, read as 1e-6, so silence shows -120 dB instead of minus
    // infinity.
    const float p = peak > 1e-6f ? peak : 1e-6f;
    return 20.0f * std::log10(p);
}

std::string level_text(float db) {
    return format("%6.1f dBFS", db);
}

fw::gui::Color32 output_level_colour(float db) {
    return db >= 0.0f ? ::ui::kAccent : ::ui::kText;
}

float largest_cut(const DisplayCurve& cut_db) {
    float m = 0.0f;
    for (float v : cut_db) {
        if (v > m) m = v;
    }
    return m;
}

std::string cut_text(float db) {
    return format("%4.1f dB", db);
}

std::string guard_text(float transient) {
    return format("%3.0f %%", transient * 100.0f);
}

std::string note_text(float pitch_hz) {
    // Zero, negative and NaN pitches show a dash.
    if (!(pitch_hz > 0.0f)) return "\u2014";
    // MIDI note number: 440 Hz gives 69 and 880 Hz gives 81.
    const std::int64_t m = saturate_i32(std::round(12.0f * std::log2(pitch_hz / 440.0f) + 69.0f));
    // The double modulo keeps the class in 0–11 for negative notes: m = -1 gives class 11 and
    // octave -2, while m = 69 gives class 9 and octave 4.
    const std::int64_t pitch_class = ((m % 12) + 12) % 12;
    const std::int64_t octave = (m - pitch_class) / 12 - 1;
    return std::string(NOTE_NAMES[static_cast<std::size_t>(pitch_class)]) + std::to_string(octave);
}

std::string latency_text(std::uint32_t fft_size, float sample_rate, std::uint64_t channels) {
    // Latency is one FFT frame: 2048 samples at 48000 Hz give 42.7 ms.
    const float ms = static_cast<float>(fft_size) / sample_rate * 1000.0f;
    char text[96];
    std::snprintf(text, sizeof text, "%.1f ms latency  \u00b7  %s", static_cast<double>(ms),
                  channels == 1 ? "Mono" : "Stereo linked");
    return text;
}

void draw_meters(fw::gui::Ui& row, const EditorState& state, const Settings& working) {
    const float in = peak_db(state.input_peak);
    const float out = peak_db(state.output_peak);
    ::ui::meter_chip(row, "IN", level_text(in), fw::gui::Color32::rgb(184, 192, 204));
    ::ui::meter_chip(row, "OUT", level_text(out), output_level_colour(out));
    ::ui::meter_chip(row, "CUT", cut_text(largest_cut(state.cut_db)), ::ui::kAccent);
    ::ui::meter_chip(row, "GUARD", guard_text(state.transient), ::ui::kCaptionGrey);
    // The note chip only appears while tone guard is above zero.
    if (working.tone_guard > 0.0f)
        ::ui::meter_chip(row, "NOTE", note_text(state.pitch_hz),
                         fw::gui::Color32::rgb(126, 167, 216));

    const std::string latency = latency_text(state.fft_size, state.sample_rate, state.channels);
    const fw::gui::FontId font{::ui::kCaptionSize, fw::gui::kProportional};
    // The latency text is anchored to the right edge and vertical centre of the space the chips
    // left over.
    const fw::gui::Response area = controls::reserve_rest_of_row(row, ImGui::GetTextLineHeight());
    row.text(ImVec2(area.max.x, area.centre().y), {fw::gui::Align::kMax, fw::gui::Align::kCenter},
             latency, font, ::ui::kCaptionGrey);
}

}  // namespace korvel
