/*
 * Checks the editor's sizing helpers, the rule that keeps the low and high band limits apart, the
 * empty card, the knob reset values and the Shift fine step. It then draws the whole editor at
 * several window sizes and checks that nothing reaches past the window. editor_extent runs one
 * headless frame of draw_editor in a borderless window at the origin and reports how far its items
 * reached.
 */
#include "korvel/ui/editor_layout.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <limits>

#include "headless.h"
#include "korvel/ui/knob_grids.h"
#include "ui/theme.h"

namespace korvel {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(Layout, SliderWidthsAndBodyHeight) {
    // A NaN width falls to the same 95-point floor as a narrow window.
    EXPECT_EQ(editor_slider_width(1180.0f), 185.0f);
    EXPECT_EQ(editor_slider_width(1040.0f), 150.0f);
    EXPECT_EQ(editor_slider_width(200.0f), 95.0f);
    EXPECT_EQ(editor_slider_width(kNan), 95.0f);
    EXPECT_EQ(column_slider_width(1000.0f), 135.0f);
    EXPECT_EQ(column_slider_width(400.0f), 72.0f);
    EXPECT_EQ(body_height(700.0f), 660.0f);
    EXPECT_EQ(body_height(500.0f), 480.0f);
}

// The limit that changed since entry moves 1 Hz clear of the other. That is low if low differs
// from low_at_entry, and high otherwise. A low at the 20 Hz floor is left equal to high rather
// than going to 19.
TEST(Layout, TheEditedBandLimitGivesWay) {
    const struct {
        const char* what;
        float low, high, low_at_entry;
        float want_low, want_high;
    } cases[] = {
        {"low dragged above high", 1200, 1000, 200, 999, 1000},
        {"high dragged below low", 200, 150, 200, 200, 201},
        {"equal at the bottom, untouched", 20, 20, 20, 20, 21},
        {"low edited onto the top", 20000, 20000, 5000, 19999, 20000},
        {"high dragged onto low", 5000, 5000, 5000, 5000, 5001},
        {"already in order", 100, 200, 300, 100, 200},
        {"low edited to the floor", 20, 20, 300, 20, 20},
    };
    for (const auto& c : cases) {
        Settings s;
        s.low = c.low;
        s.high = c.high;
        guard_band_limits(s, c.low_at_entry);
        EXPECT_EQ(s.low, c.want_low) << c.what;
        EXPECT_EQ(s.high, c.want_high) << c.what;
    }
    Settings s;
    s.low = kNan;
    s.high = 10.0f;
    // A NaN low compares false with everything, so high is not moved.
    guard_band_limits(s, 0.0f);
    EXPECT_EQ(s.high, 10.0f);
}

TEST(Layout, AnEmptyCardIsThirtyPointsSquare) {
    fw::gui::Context ctx;
    ::ui::apply_theme(ctx);
    ImVec2 min, max;
    fw::gui::testing::run_frame(ctx, [&](fw::gui::Ui& ui) {
        // With an empty body, the 30 points come only from what card adds around its contents.
        card(ui, [](fw::gui::Ui&) {});
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
    });
    EXPECT_FLOAT_EQ(max.x - min.x, 30.0f);
    EXPECT_FLOAT_EQ(max.y - min.y, 30.0f);
}

TEST(KnobGrids, ResetValuesByLabel) {
    const std::pair<const char*, float> cases[] = {
        {"Attack", 5},     {"Release", 80},        {"Transient guard", 30},
        {"Tone guard", 0}, {"Low frequency", 200}, {"High frequency", 16000},
        {"Mix", 100},      {"Output", 0},
    };
    // The lookup is by exact label and case matters; a label with no reset value, such as Depth,
    // gives an empty result.
    for (const auto& [label, value] : cases) EXPECT_EQ(reset_value_for_label(label), value);
    EXPECT_FALSE(reset_value_for_label("Depth"));
    EXPECT_FALSE(reset_value_for_label("MIX"));
}

TEST(KnobGrids, ShiftDragClosesATenthOfTheDistancePerFrame) {
    float value = 0.0f;
    for (int n = 1; n <= 5; ++n) {
        // Each step closes a tenth of the gap to 100, so the gaps run 90, 81, 72.9 and so on.
        value = fine_step(value, 100.0f);
        EXPECT_NEAR(100.0f - value, 100.0f * std::pow(0.9f, static_cast<float>(n)), 1e-3f);
    }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

struct Extent {
    float right;
    float bottom;
};

// One editor frame over a window of the size, headless; returns how far its items reach.
Extent editor_extent(fw::gui::Context& ctx, ImVec2 size, Settings& working, EditorState& state) {
    Extent e{};
    ctx.begin_frame(size, 0.015f);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // Zero padding and no decoration give the editor the full window, so CursorMaxPos can be
    // compared directly with the window size.
    ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    fw::gui::Ui ui(ctx);
    draw_editor(ui, working, state);
    // CursorMaxPos holds the furthest point any item in the window reached this frame.
    e.right = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x;
    e.bottom = ImGui::GetCurrentWindow()->DC.CursorMaxPos.y;
    ImGui::End();
    ctx.end_frame();
    return e;
}

TEST(Layout, EverythingFitsTheWindowFromTheMinimumSizeUp) {
    for (ImVec2 size :
         {ImVec2(1040.0f, 700.0f), ImVec2(1180.0f, 760.0f), ImVec2(1600.0f, 900.0f)}) {
        fw::gui::Context ctx;
        ::ui::apply_theme(ctx);
        EditorState state = EditorState::create();
        // A selected point makes the focus fields appear, the row's widest state.
        state.selected_point = 0;
        Settings working;
        // The widest texts the fields show.
        working.focus[0] = {19999.55f, 1.255f, -17.55f, true};
        Extent e{};
        // Later frames can lay out differently from the first, so the extent is taken from the
        // third of three frames on one context.
        for (int i = 0; i < 3; ++i) e = editor_extent(ctx, size, working, state);
        EXPECT_LE(e.right, size.x) << size.x;
        EXPECT_LE(e.bottom, size.y) << size.x;
    }
}

}  // namespace
}  // namespace korvel
