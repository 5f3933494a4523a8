/*
 * Defines the plug-in's parameters: their ranges, defaults, units and text, and the ids the host
 * sees. Two helpers build linear and skewed float parameters. The ratio gets its own text
 * functions, which treat 20 and above as the infinity setting. parameter_list gives the top-level
 * entries first, then each band's four under a numbered id and a "Focus n" group. save_fields and
 * load_fields persist only the editor window size.
 */
#include "korvel/korvel_params.h"

#include <charconv>
#include <cmath>

namespace korvel {
namespace {

constexpr float kRatioSkew = 0.35355338f;  // 2^-1.5
constexpr float kTimeSkew = 0.25f;

fw::FloatParam linear(const char* name, float min, float max, float def, const char* unit) {
    return fw::FloatParam(
        {.name = name, .range = fw::Range::linear(min, max), .default_value = def, .unit = unit});
}

fw::FloatParam skewed(const char* name, float min, float max, float factor, float def,
                      const char* unit) {
    return fw::FloatParam({.name = name,
                           .range = fw::Range::skewed(min, max, factor),
                           .default_value = def,
                           .unit = unit});
}

// Strips one suffix from text in place and reports whether it was there; callers loop on it to
// strip repeats.
bool ends_with_remove(std::string_view& text, std::string_view suffix) {
    if (!text.ends_with(suffix)) return false;
    text.remove_suffix(suffix.size());
    return true;
}

// Only ASCII A to Z are folded, so every other byte must match exactly.
bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Soft is index 0 and Hard index 1. read_settings maps index 1 to Hard, so the two entries must
// stay in this order.
fw::EnumParam knee_param(std::string name, Knee default_knee) {
    return fw::EnumParam(std::move(name), {{"Soft", "soft"}, {"Hard", "hard"}},
                         default_knee == Knee::Hard ? 1 : 0);
}

// Example: 6 gives "6.0:1", while anything from 20 up gives the infinity text. NaN fails the first
// test and gets its own text before to_chars.
std::string ratio_to_text(float value) {
    if (value >= 20.0f) return "\xe2\x88\x9e:1";
    if (std::isnan(value)) return "NaN:1";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr) + ":1";
}

// Example: " 4: 1 " trims to "4: 1", which does not end in ":1", so the second loop strips ": 1"
// and "4" goes to parse_decimal.
std::optional<float> text_to_ratio(std::string_view text) {
    text = fw::trim(text);
    while (ends_with_remove(text, ":1")) {
    }
    while (ends_with_remove(text, ": 1")) {
    }
    text = fw::trim(text);
    // The infinity text and "inf" in any case both mean 20, the top of the range.
    if (text == "\xe2\x88\x9e" || equals_ascii_ignoring_case(text, "inf")) return 20.0f;
    return fw::parse_decimal(text);
}

// Enabled is stepped to whole values between 0 and 1. Frequency uses the same skew factor as the
// time parameters.
FocusParams::FocusParams()
    : enabled({.name = "Enabled", .range = fw::Range::linear(0, 1), .step = 1.0f}),
      frequency(skewed("Frequency", 20, 20000, kTimeSkew, 2000, " Hz")),
      width(linear("Width", 0.05f, 2, 0.5f, " oct")),
      sensitivity(linear("Sensitivity", -18, 18, 0, " dB")) {}

// These ids carry no band number; KorvelParams::parameter_list adds it.
fw::ParamList FocusParams::parameter_list() {
    return {{"enabled", &enabled, ""},
            {"frequency", &frequency, ""},
            {"width", &width, ""},
            {"sensitivity", &sensitivity, ""}};
}

// Low stops at 19999 and High starts at 21, so each limit leaves the other at least one hertz of
// room. Ratio defaults to 20, the value shown as infinity.
KorvelParams::KorvelParams()
    : depth(linear("Depth", 0, 20, 6, " dB")),
      sharpness(linear("Sharpness", 0, 100, 40, " %")),
      threshold(linear("Threshold", 0, 18, 3, " dB")),
      ratio({.name = "Ratio",
             .range = fw::Range::skewed(1, 20, kRatioSkew),
             .default_value = 20,
             .value_to_text = ratio_to_text,
             .text_to_value = text_to_ratio}),
      knee(knee_param("Knee", Knee::Soft)),
      attack(skewed("Attack", 1, 200, kTimeSkew, 5, " ms")),
      release(skewed("Release", 10, 1000, kTimeSkew, 80, " ms")),
      transient_guard(linear("Transient guard", 0, 100, 30, " %")),
      low(skewed("Low frequency", 20, 19999, kTimeSkew, 200, " Hz")),
      high(skewed("High frequency", 21, 20000, kTimeSkew, 16000, " Hz")),
      mix(linear("Mix", 0, 100, 100, " %")),
      output(linear("Output", -12, 12, 0, " dB")),
      tone_guard(linear("Tone guard", 0, 100, 0, " %")),
      bypass("Bypass", false, true),
      editor_window(
          std::make_shared<fw::EditorWindowState>(kDefaultEditorWidth, kDefaultEditorHeight)) {}

fw::ParamList KorvelParams::parameter_list() {
    fw::ParamList list = {
        {"depth", &depth, ""},
        {"sharpness", &sharpness, ""},
        {"threshold", &threshold, ""},
        {"ratio", &ratio, ""},
        {"knee", &knee, ""},
        {"attack", &attack, ""},
        {"release", &release, ""},
        {"transient-guard", &transient_guard, ""},
        {"low", &low, ""},
        {"high", &high, ""},
        {"mix", &mix, ""},
        {"output", &output, ""},
        {"tone-guard", &tone_guard, ""},
        {"bypass", &bypass, ""},
    };
    for (std::size_t i = 0; i < focus.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        for (fw::ParamEntry& entry : focus[i].parameter_list()) {
            // Band index 0's frequency becomes "frequency_1" in group "Focus 1", the id the
            // allocation test automates.
            list.push_back({entry.id + "_" + n, entry.param, "Focus " + n});
        }
    }
    return list;
}

fw::Fields KorvelParams::save_fields() const {
    return {{"editor", fw::window_size_json(editor_window->size())}};
}

// A missing or unparsable "editor" field leaves the current size in place.
void KorvelParams::load_fields(const fw::Fields& fields) {
    const auto it = fields.find("editor");
    if (it == fields.end()) return;
    if (const auto size = fw::parse_window_size_json(it->second)) editor_window->set_size(*size);
}

}  // namespace korvel
