#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/editor_window_state.h"
#include "framework/param.h"
#include "framework/state.h"
#include "korvel/settings.h"

namespace korvel {

// One Focus band's four parameters; ids get "_" and the band number.
struct FocusParams {
    FocusParams();

    fw::FloatParam enabled;  // stepped 0/1 value, on from 0.5
    fw::FloatParam frequency;
    fw::FloatParam width;
    fw::FloatParam sensitivity;

    fw::ParamList parameter_list();
};

// Everything the host sees and automates, plus the persisted editor window record.
struct KorvelParams {
    KorvelParams();

    fw::FloatParam depth;
    fw::FloatParam sharpness;
    fw::FloatParam threshold;
    fw::FloatParam ratio;
    fw::EnumParam knee;
    fw::FloatParam attack;
    fw::FloatParam release;
    fw::FloatParam transient_guard;
    fw::FloatParam low;
    fw::FloatParam high;
    fw::FloatParam mix;
    fw::FloatParam output;
    fw::FloatParam tone_guard;
    fw::BoolParam bypass;
    std::array<FocusParams, 4> focus;
    std::shared_ptr<fw::EditorWindowState> editor_window;

    // The 30 parameters in host order: the 14 top-level ones, then bands 1 to 4.
    fw::ParamList parameter_list();
    // {"editor" → the window size as JSON}.
    fw::Fields save_fields() const;
    // Takes a well-formed "editor" size as it is; ignores everything else.
    void load_fields(const fw::Fields& fields);
};

inline constexpr std::uint32_t kDefaultEditorWidth = 1180;
inline constexpr std::uint32_t kDefaultEditorHeight = 760;

// The knee enumeration: "Soft" (id "soft") and "Hard" (id "hard").
fw::EnumParam knee_param(std::string name, Knee default_knee);

// "∞:1" from 20 on, else one decimal and ":1".
std::string ratio_to_text(float value);
// Accepts "4:1", "4: 1", "4", "∞" and "inf" in any case (which mean 20).
std::optional<float> text_to_ratio(std::string_view text);

}  // namespace korvel
