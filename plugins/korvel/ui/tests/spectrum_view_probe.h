#pragma once

#include <imgui.h>

#include <functional>

#include "framework/gui/context.h"
#include "framework/gui/ui.h"

namespace korvel {

// A headless context with the primary button and Shift under the test's hand.
struct ViewProbe {
    fw::gui::Context ctx;
    void move(float x, float y) { ctx.input().pointer_moved(ImVec2(x, y)); }
    void press() { ctx.input().button(0, true); }
    void release() { ctx.input().button(0, false); }
    void shift(bool on) { ctx.input().modifiers(on, false, false, false); }
    void wheel(float notches) { ctx.input().wheel(0.0f, notches); }
};

// One frame of a window covering a display of the given size, without a painter behind it.
inline void run_sized_frame(fw::gui::Context& ctx, ImVec2 size,
                            const std::function<void(fw::gui::Ui&)>& body) {
    ctx.begin_frame(size, 0.015f);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    fw::gui::Ui ui(ctx);
    body(ui);
    ImGui::End();
    ctx.end_frame();
}

}  // namespace korvel
