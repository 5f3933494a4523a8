#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>

#include "framework/gui/context.h"
#include "framework/gui/ui.h"
#include "framework/gui_context.h"
#include "framework/param.h"
#include "framework/plugin_editor.h"
#include "korvel/editor_link.h"
#include "korvel/korvel_params.h"
#include "korvel/ui/editor_state.h"

namespace korvel {

inline constexpr fw::WindowSize kEditorMinSize{1040, 700};

// The parameters behind GESTURE_ORDER, in that order.
std::array<fw::Param*, kGestureCount> gesture_params(KorvelParams& params);

// The editor object: its state lives as long as the instance, the window only while open.
std::unique_ptr<fw::PluginEditor> make_editor(std::shared_ptr<KorvelParams> params,
                                              std::shared_ptr<EditorLink> link,
                                              std::shared_ptr<fw::GuiContext> gestures);

// Run on every opening of the window: DELTA off, then the theme.
void editor_build(fw::gui::Context& ctx, EditorState& state);
// One frame: generation check, snapshots in, layout on a working copy, gestures out.
void editor_update(fw::gui::Context& ctx, fw::GuiContext& gestures, EditorState& state,
                   KorvelParams& params, EditorLink& link);

// The working copy's differences from the parameters as host gestures: the 28 values open a
// gesture and keep it while a button is down; knee and bypass open and close in one frame.
void send_gestures(fw::GuiContext& gestures, KorvelParams& params, const Settings& current,
                   const Settings& working, EditorState& state);

// Ends every gesture left open, as the release of the pointer would; run as the window closes.
void end_open_gestures(fw::GuiContext& gestures, KorvelParams& params, EditorState& state);

// The generation the window last saw, kept in the toolkit context's memory; 0 when none.
std::uint64_t load_seen_generation(const fw::gui::Context& ctx);
void store_seen_generation(fw::gui::Context& ctx, std::uint64_t generation);

void draw_window_contents(fw::gui::Ui& ui, ImVec2 min, ImVec2 max, Settings& working,
                          EditorState& state);

}  // namespace korvel
