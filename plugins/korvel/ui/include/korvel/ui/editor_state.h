#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "korvel/settings.h"
#include "korvel/snapshot.h"
#include "korvel/ui/gesture_order.h"

namespace korvel {

using EditorClock = std::chrono::steady_clock;

inline constexpr std::string_view kStartingHint =
    "Set Depth, then raise Threshold until only the harsh parts are cut. Double-click a knob to "
    "reset; Shift for fine steps.";

// What the editor keeps between frames; one per instance, never saved.
struct EditorState {
    std::optional<std::size_t> selected_point;  // Focus point 0 to 3
    std::optional<std::size_t> drag_target;     // Focus point 0 to 3, 4 low handle, 5 high handle
    std::string help_text;
    EditorClock::time_point last_activity;
    // The A/B slots side by side, indexed by current_slot (0 = A, 1 = B).
    std::array<Settings, 2> slots;
    std::uint64_t last_preset = 0;
    std::uint64_t current_slot = 0;
    DisplayCurve spectrum_db;
    DisplayCurve smoothed_db;
    DisplayCurve baseline_db;
    DisplayCurve cut_db;
    DisplayCurve focus_db;
    DisplayCurve tone_protection;
    std::uint64_t channels = 2;
    float pitch_hz = 0.0f;
    float input_peak = 0.0f;
    float output_peak = 0.0f;
    float transient = 0.0f;
    float sample_rate = 48000.0f;
    std::uint32_t fft_size = 2048;
    std::array<bool, kGestureCount> gesture_open{};
    bool delta_listen = false;
    bool pointer_down = false;

    Settings& slot_a() { return slots[0]; }
    Settings& slot_b() { return slots[1]; }

    static EditorState create(EditorClock::time_point now = EditorClock::now());
};

// Merges one snapshot: the spectra move 0.45 and cuts and tone protection 0.5 of the way toward
// it, the rest is copied; signal or cuts in it mark `now` as the last activity.
void ingest_snapshot(EditorState& state, const Snapshot& snapshot,
                     EditorClock::time_point now = EditorClock::now());

}  // namespace korvel
