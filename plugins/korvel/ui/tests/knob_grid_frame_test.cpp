/*
 * Checks small_knob, a labelled slider from 0 to 100 with a typed value field, in headless frames.
 * The fixture draws the knob 200 points wide and records the last item's rectangle. It turns
 * slider fractions into screen points so tests can hover, click, type and drag. Tests cover the
 * help text on hover, double-click reset, clamping of held and typed values, and the slower Shift
 * drag.
 */
#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "korvel/ui/knob_grids.h"
#include "ui/theme.h"

namespace korvel {
namespace {

using fw::gui::Context;
using fw::gui::Ui;

class SmallKnob : public ::testing::Test {
  protected:
    SmallKnob() { ::ui::apply_theme(ctx); }

    // Runs one frame drawing the knob with help text "Mix help" into state; min and max record the
    // rectangle of the last item the knob submits.
    void frame(float& value, std::string_view label = "Mix") {
        fw::gui::testing::run_frame(ctx, [&](Ui& ui) {
            ImGui::PushItemWidth(200.0f);
            small_knob(ui, label, value, 0.0f, 100.0f, " %", false, "Mix help", state);
            ImGui::PopItemWidth();
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
        });
    }
    // A point on the slider's rail, `fraction` of the way along.
    ImVec2 rail(float fraction) const {
        return ImVec2(min.x + 200.0f * fraction, max.y - ImGui::GetFrameHeight() * 0.5f);
    }
    // Move, press and release over three frames; two calls in quick succession make a double
    // click.
    void click(float& value, ImVec2 at) {
        ctx.input().pointer_moved(at);
        frame(value);
        ctx.input().button(0, true);
        frame(value);
        ctx.input().button(0, false);
        frame(value);
    }

    Context ctx;
    EditorState state = EditorState::create();
    ImVec2 min, max;
};

TEST_F(SmallKnob, HoverWritesTheHelpAndLeavingKeepsIt) {
    float value = 50.0f;
    frame(value);
    EXPECT_EQ(state.help_text, kStartingHint);
    ctx.input().pointer_moved(rail(0.5f));
    frame(value);
    frame(value);
    EXPECT_EQ(state.help_text, "Mix help");
    ctx.input().pointer_moved(ImVec2(700.0f, 500.0f));
    frame(value);
    EXPECT_EQ(state.help_text, "Mix help");
}

// The first click moves the value under the pointer, to about 25. The second click makes a double
// click, which resets Mix to its reset value of 100.
TEST_F(SmallKnob, DoubleClickResetsByLabel) {
    float value = 50.0f;
    frame(value);
    click(value, rail(0.25f));
    EXPECT_NEAR(value, 25.0f, 2.0f);
    click(value, rail(0.25f));
    EXPECT_EQ(value, 100.0f);
}

// Out-of-range values are clamped by drawing alone, with no input.
TEST_F(SmallKnob, ValuesArePulledIntoTheRange) {
    float value = 140.0f;
    frame(value);
    EXPECT_EQ(value, 100.0f);
    value = -3.0f;
    frame(value);
    EXPECT_EQ(value, 0.0f);
}

TEST_F(SmallKnob, ATypedValueIsClampedToTheRange) {
    float value = 50.0f;
    frame(value);
    // The value field sits right of the 200-point slider.
    click(value,
          ImVec2(min.x + 200.0f + ImGui::GetStyle().ItemInnerSpacing.x + 12.0f, rail(0.0f).y));
    // Clicking into the field does not change the value.
    EXPECT_EQ(value, 50.0f);
    // Clear the shown "50.0", then type.
    for (int i = 0; i < 4; ++i) {
        ctx.input().key(fw::gui::kKeyBackspace, true);
        frame(value);
        ctx.input().key(fw::gui::kKeyBackspace, false);
        frame(value);
    }
    for (char c : std::string("900")) ctx.input().character(static_cast<unsigned char>(c));
    frame(value);
    ctx.input().key(fw::gui::kKeyEnter, true);
    frame(value);
    ctx.input().key(fw::gui::kKeyEnter, false);
    frame(value);
    // 900 is above the range, so committing it gives the maximum of 100.
    EXPECT_EQ(value, 100.0f);
}

TEST_F(SmallKnob, ShiftDragTrailsThePointer) {
    float value = 0.0f;
    frame(value);
    ctx.input().pointer_moved(rail(0.0f));
    frame(value);
    ctx.input().button(0, true);
    frame(value);
    // Shift goes down after the press and before the pointer moves to 80% of the rail.
    ctx.input().modifiers(true, false, false, false);
    ctx.input().pointer_moved(rail(0.8f));
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        frame(value);
        seen.push_back(value);
    }
    // Without Shift the value jumps under the pointer; with it, each frame kept a tenth of the
    // remaining way there.
    ctx.input().modifiers(false, false, false, false);
    frame(value);
    // Releasing Shift lets the value jump to the pointer's position, which is the target the Shift
    // frames were closing in on.
    const float target = value;
    EXPECT_GT(target, 70.0f);
    ASSERT_GT(seen[0], 0.0f);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_NEAR(target - seen[i], (target - seen[i - 1]) * 0.9f, 0.01f);
    ctx.input().button(0, false);
    frame(value);
}

}  // namespace
}  // namespace korvel
