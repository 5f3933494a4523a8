/*
 * Connects the editor window to the host parameters and the audio thread. Each frame,
 * editor_update first compares the EditorLink generation with the one it last saw, so that DELTA
 * is dropped after an initialisation or reset. It then drains the queued snapshots into
 * EditorState, reads the parameters into a Settings record and lets the layout edit a copy.
 * send_gestures turns each difference between the two records into host gestures, keeping
 * per-parameter open flags in EditorState across frames while a button is held. make_editor ties
 * these steps to the window's open, frame and close callbacks, and end_open_gestures closes
 * whatever a closing window leaves open.
 */
#include "korvel/editor_glue.h"

#include <cmath>

#include "framework/gui/hosted_editor.h"
#include "framework/gui/resizable_window.h"
#include "korvel/read_settings.h"
#include "korvel/ui/editor_layout.h"
#include "ui/theme.h"

namespace korvel {
namespace {

constexpr std::uint64_t kSeenGenerationKey = 0x4B4F'5256'454C'0001ull;
constexpr std::string_view kWindowId = "korvel-editor";

// Gives a FloatParam's host-side value through its range; any other parameter gets the value
// passed through unchanged.
double normalized(const fw::Param& param, float value) {
    if (const auto* f = dynamic_cast<const fw::FloatParam*>(&param))
        return f->range().normalize(value);
    return value;
}

// What the parameter would hold after a gesture with this value: range and step applied.
float read_back(const fw::Param& param, float value) {
    if (const auto* f = dynamic_cast<const fw::FloatParam*>(&param))
        return f->preview_plain(f->range().normalize(value));
    return value;
}

// An edit the parameter cannot tell from what it holds is no change; NaN on either side is one.
bool really_differs(const fw::Param& param, float current, float edited) {
    if (edited == current) return false;
    if (std::isnan(current) || std::isnan(edited)) return true;
    // Example: Output spans -12 to 12, so an edit to 1e-20 reads back as 0, equal to the held 0,
    // and nothing is sent.
    return read_back(param, edited) != current;
}

// Knee and bypass have no drag, so each change is a complete begin, set and end within one frame,
// whatever the pointer does.
void one_shot(fw::GuiContext& gestures, const fw::Param& param, double normalized) {
    gestures.begin_set_parameter(param);
    gestures.set_parameter_normalized(param, normalized);
    gestures.end_set_parameter(param);
}

}  // namespace

// Slots 0 to 9 take the ten top-level values and each band fills 10 + 4n to 13 + 4n (band index
// 1's width lands at 16), then Tone guard goes to 26 and Ratio to 27. The loop and the last two
// assignments fill every slot the initializer leaves null.
std::array<fw::Param*, kGestureCount> gesture_params(KorvelParams& p) {
    std::array<fw::Param*, kGestureCount> list = {
        &p.depth,           &p.sharpness, &p.threshold, &p.attack, &p.release,
        &p.transient_guard, &p.low,       &p.high,      &p.mix,    &p.output,
    };
    for (std::size_t n = 0; n < p.focus.size(); ++n) {
        list[10 + 4 * n] = &p.focus[n].enabled;
        list[11 + 4 * n] = &p.focus[n].frequency;
        list[12 + 4 * n] = &p.focus[n].width;
        list[13 + 4 * n] = &p.focus[n].sensitivity;
    }
    list[26] = &p.tone_guard;
    list[27] = &p.ratio;
    return list;
}

// A context that never stored a value reads 0, which equals the link's starting generation, so
// before any initialisation nothing looks new.
std::uint64_t load_seen_generation(const fw::gui::Context& ctx) {
    return ctx.memory_get<std::uint64_t>(kSeenGenerationKey).value_or(0);
}

void store_seen_generation(fw::gui::Context& ctx, std::uint64_t generation) {
    ctx.memory_insert<std::uint64_t>(kSeenGenerationKey, generation);
}

// Runs on every opening, so DELTA listening does not survive a window being closed and reopened.
void editor_build(fw::gui::Context& ctx, EditorState& state) {
    state.delta_listen = false;
    ::ui::apply_theme(ctx);
}

void send_gestures(fw::GuiContext& gestures, KorvelParams& params, const Settings& current,
                   const Settings& working, EditorState& state) {
    // Position i of both value arrays is paired with list[i] and gesture_open[i], so all four must
    // keep the same order.
    const ParamValues a = settings_to_param_values(current);
    const ParamValues b = settings_to_param_values(working);
    const auto list = gesture_params(params);
    for (std::size_t i = 0; i < kGestureCount; ++i) {
        const fw::Param& param = *list[i];
        // A differing value opens a gesture only when none is open yet. A drag over many frames
        // therefore sends one begin, then one set for each frame that changed.
        if (really_differs(param, a[i], b[i])) {
            if (!state.gesture_open[i]) {
                gestures.begin_set_parameter(param);
                state.gesture_open[i] = true;
            }
            gestures.set_parameter_normalized(param, normalized(param, b[i]));
        }
        // Closing sits outside the change test. With no button down, every open gesture ends this
        // frame, including one opened just above, which yields begin, set and end together. With a
        // button down, a gesture stays open even through frames with no change.
        if (!state.pointer_down && state.gesture_open[i]) {
            gestures.end_set_parameter(param);
            state.gesture_open[i] = false;
        }
    }
    // Knee and bypass go after the gesture list, one frame each, regardless of pointer_down.
    if (working.knee != current.knee)
        one_shot(gestures, params.knee, working.knee == Knee::Hard ? 1.0f : 0.0f);
    if (working.bypass != current.bypass)
        one_shot(gestures, params.bypass, working.bypass ? 1.0f : 0.0f);
}

// Clears every flag and pointer_down as well, so a later frame does not treat the button as still
// held.
void end_open_gestures(fw::GuiContext& gestures, KorvelParams& params, EditorState& state) {
    const auto list = gesture_params(params);
    for (std::size_t i = 0; i < kGestureCount; ++i) {
        if (state.gesture_open[i]) gestures.end_set_parameter(*list[i]);
        state.gesture_open[i] = false;
    }
    state.pointer_down = false;
}

void draw_window_contents(fw::gui::Ui& ui, ImVec2, ImVec2, Settings& working, EditorState& state) {
    draw_editor(ui, working, state);
}

void editor_update(fw::gui::Context& ctx, fw::GuiContext& gestures, EditorState& state,
                   KorvelParams& params, EditorLink& link) {
    // A generation that differs from the stored one means an initialisation or reset happened
    // since the last frame. DELTA is then switched off, both in the state and in this frame's
    // value, before anything is drawn.
    const std::uint64_t generation = link.generation.load(std::memory_order_acquire);
    bool delta = state.delta_listen;
    if (generation != load_seen_generation(ctx)) {
        state.delta_listen = false;
        store_seen_generation(ctx, generation);
        delta = false;
    }
    // Published before the layout, so the audio thread drops DELTA as soon as a new generation is
    // seen.
    link.delta_listen.store(delta ? 1 : 0, std::memory_order_relaxed);

    // Every queued snapshot is taken this frame, oldest first, so the three-slot queue is empty
    // again for the audio thread.
    Snapshot snapshot;
    while (link.snapshots.pop(snapshot)) ingest_snapshot(state, snapshot);

    // current is what the host holds now. The layout edits only working, and the difference
    // between the two becomes gestures after the window is drawn.
    const Settings current = read_settings(params);
    Settings working = current;
    fw::gui::resizable_window(ctx, kWindowId, kEditorMinSize, *params.editor_window,
                              [&](fw::gui::Ui& ui, ImVec2 min, ImVec2 max) {
                                  draw_window_contents(ui, min, max, working, state);
                              });

    send_gestures(gestures, params, current, working, state);
    // Published again after the layout, to carry any toggle it made this frame.
    link.delta_listen.store(state.delta_listen ? 1 : 0, std::memory_order_relaxed);
}

// closing copies params and gestures before update's capture moves them, and window is taken from
// params first; reordering these would leave a callback holding empty pointers. With no host GUI
// context, both callbacks do nothing.
std::unique_ptr<fw::PluginEditor> make_editor(std::shared_ptr<KorvelParams> params,
                                              std::shared_ptr<EditorLink> link,
                                              std::shared_ptr<fw::GuiContext> gestures) {
    std::shared_ptr<fw::EditorWindowState> window = params->editor_window;
    auto closing = [params, gestures](fw::gui::Context&, EditorState& state) {
        if (gestures) end_open_gestures(*gestures, *params, state);
    };
    auto update = [params = std::move(params), link = std::move(link),
                   gestures = std::move(gestures)](fw::gui::Context& ctx, EditorState& state) {
        if (gestures) editor_update(ctx, *gestures, state, *params, *link);
    };
    return std::make_unique<fw::gui::HostedEditor<EditorState>>(
        std::move(window), EditorState::create(), &editor_build, std::move(update),
        std::move(closing));
}

}  // namespace korvel
