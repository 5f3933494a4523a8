#pragma once

#include <functional>

#include "framework/gui/context.h"
#include "framework/gui/ui.h"

namespace fw::gui::testing {

// Runs one frame of a window covering the display, without any painter behind it.
inline void run_frame(Context& ctx, const std::function<void(Ui&)>& body, float dt = 0.015f) {
    ctx.begin_frame(ImVec2(800.0f, 600.0f), dt);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(800.0f, 600.0f));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    Ui ui(ctx);
    body(ui);
    ImGui::End();
    ctx.end_frame();
}

}  // namespace fw::gui::testing
