#include <gtest/gtest.h>

#include <string>

#include "headless.h"

namespace fw::gui {
namespace {

// Whether the last frame drew a vertex in the text cursor's colour.
bool caret_drawn(const Context& ctx) {
    const ImU32 colour = ctx.visuals().text_cursor.straight();
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == colour) return true;
    }
    return false;
}

TEST(TextCaret, BlinksHalfASecondOnAndHalfASecondOff) {
    Context ctx;
    float value = 5.0f;
    Response last;
    const auto frame = [&](float dt) {
        testing::run_frame(
            ctx,
            [&](Ui& ui) {
                last = ui.drag_float(value, DragField{0.0f, 10.0f, 0.1f, ""});
            },
            dt);
    };
    frame(0.015f);
    ctx.input().pointer_moved(last.centre());
    ctx.input().button(0, true);
    frame(0.015f);
    ctx.input().button(0, false);
    frame(0.015f);
    ASSERT_TRUE(last.has_focus);
    // Frames 0.1 s apart from the first frame of typing: five shown, five hidden, and again.
    std::string seen;
    for (int i = 0; i < 20; ++i) {
        frame(0.1f);
        seen += caret_drawn(ctx) ? '|' : '.';
    }
    EXPECT_EQ(seen, "|||||.....|||||.....");
}

}  // namespace
}  // namespace fw::gui
