/*
 * Checks set_help_on_hover, which writes a help text into EditorState when a widget's response is
 * hovered or focused. Otherwise it leaves the text alone, so the text of the last hovered widget
 * stays shown.
 */
#include "korvel/ui/help.h"

#include <gtest/gtest.h>

#include "headless.h"
#include "ui/theme.h"

namespace korvel {
namespace {

using fw::gui::Context;
using fw::gui::Response;
using fw::gui::Ui;

// Only the two flags matter; the case with neither flag must leave the prior text in place.
TEST(SetHelpOnHover, HoverOrFocusWritesAndNothingClears) {
    const struct {
        bool hovered, focused, writes;
    } cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        EditorState st = EditorState::create();
        st.help_text = "before";
        Response r;
        r.hovered = c.hovered;
        r.has_focus = c.focused;
        set_help_on_hover(r, st, "after");
        EXPECT_EQ(st.help_text, c.writes ? "after" : "before");
    }
}

TEST(SetHelpOnHover, FollowsThePointerAcrossFramesAndKeepsTheLastText) {
    Context ctx;
    ::ui::apply_theme(ctx);
    EditorState st = EditorState::create();
    // Draws two 50 by 20 hover-only areas, one at (10, 10) and one at (10, 100), each with its own
    // text.
    const auto frame = [&] {
        fw::gui::testing::run_frame(ctx, [&](Ui& ui) {
            ImGui::SetCursorScreenPos(ImVec2(10.0f, 10.0f));
            set_help_on_hover(ui.allocate_exact_size({50.0f, 20.0f}, fw::gui::kSenseHover), st,
                              "first");
            ImGui::SetCursorScreenPos(ImVec2(10.0f, 100.0f));
            set_help_on_hover(ui.allocate_exact_size({50.0f, 20.0f}, fw::gui::kSenseHover), st,
                              "second");
        });
    };
    frame();
    // No pointer has moved yet, so the text is still the hint that EditorState::create sets.
    EXPECT_EQ(st.help_text, kStartingHint);
    ctx.input().pointer_moved({20.0f, 15.0f});
    frame();
    frame();
    EXPECT_EQ(st.help_text, "first");
    // The pointer leaves both areas, and nothing clears the text.
    ctx.input().pointer_moved({400.0f, 400.0f});
    frame();
    EXPECT_EQ(st.help_text, "first");
    ctx.input().pointer_moved({20.0f, 105.0f});
    frame();
    frame();
    EXPECT_EQ(st.help_text, "second");
}

}  // namespace
}  // namespace korvel
