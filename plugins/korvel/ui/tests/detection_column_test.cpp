/*
 * Tests the detection column: the Ratio knob's position mapping with its formatter and parser, the
 * static cut curve for both knees, and the column's widgets driven through a headless frame loop.
 * ColumnFixture renders the column every frame. It finds a knob by moving the pointer until the
 * help line shows that knob's text, then presses, drags, types or double-clicks there.
 */
#include "korvel/ui/detection_column.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "headless.h"
#include "korvel/ui/editor_state.h"
#include "spectrum_view_probe.h"

namespace korvel {
namespace {

using fw::gui::Ui;
using fw::gui::testing::run_frame;

// Ratios of 20 and above reach position 100 and show ∞:1, while ratios below 1 clamp to position 0
// and show 1.0:1.
TEST(RatioMapping, PositionsAndTexts) {
    const struct {
        float ratio, position;
        const char* text;
    } cases[] = {{20, 100, "\u221E:1"},     {1, 0, "1.0:1"},       {4, 39.736f, "4.0:1"},
                 {6, 51.299f, "6.0:1"},     {30, 100, "\u221E:1"}, {0.5f, 0, "1.0:1"},
                 {19.962f, 99.9f, "20.0:1"}};
    for (const auto& c : cases) {
        EXPECT_NEAR(ratio_to_position(c.ratio), c.position, 1e-3) << c.ratio;
        EXPECT_EQ(ratio_field_formatter(ratio_to_position(c.ratio)), c.text) << c.ratio;
    }
    // Position 99.9 is just short of the top, so it shows 20.0:1 and not ∞:1.
    EXPECT_NEAR(position_to_ratio(99.9f), 19.962f, 1e-3);
    EXPECT_EQ(ratio_field_formatter(99.9), "20.0:1");
    EXPECT_EQ(ratio_field_formatter(99.87), "20.0:1");
    EXPECT_EQ(ratio_field_formatter(100.0), "\u221E:1");
    // Positions outside 0–100 clamp to ratios 1 and 20, and NaN passes through both mappings.
    EXPECT_EQ(position_to_ratio(150.0f), 20.0f);
    EXPECT_EQ(position_to_ratio(-3.0f), 1.0f);
    EXPECT_TRUE(std::isnan(position_to_ratio(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(ratio_to_position(std::numeric_limits<float>::quiet_NaN())));
}

// Surrounding spaces and extra ":1" parts are accepted. inf in any case, infinity and ∞ read as
// 20, and out-of-range numbers clamp to 1–20. A space after the colon, an empty side or
// non-numeric text fails.
TEST(RatioMapping, ParsesTypedRatios) {
    const struct {
        const char* text;
        std::optional<float> ratio;
    } cases[] = {{"6:1", 6.0f},          {"  6:1  ", 6.0f},     {"6:1:1", 6.0f},
                 {"6 :1", 6.0f},         {"inf", 20.0f},        {"INF", 20.0f},
                 {"Inf", 20.0f},         {"\u221E", 20.0f},     {"\u221E:1", 20.0f},
                 {"30", 20.0f},          {"0.5", 1.0f},         {"4.5", 4.5f},
                 {"4: 1", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                 {":1", std::nullopt},   {"6:", std::nullopt},  {"infinity", 20.0f}};
    for (const auto& c : cases) EXPECT_EQ(parse_ratio_text(c.text), c.ratio) << c.text;
    // The field parser yields a knob position, not a ratio: 6:1 lands at 51.299.
    EXPECT_NEAR(*ratio_field_parser("6:1"), 51.299, 1e-3);
    EXPECT_EQ(*ratio_field_parser("inf"), 100.0);
    EXPECT_FALSE(ratio_field_parser("abc").has_value());
}

float cut_at(const std::vector<ImVec2>& p, int i) {
    return p[static_cast<std::size_t>(i)].y;  // the plot is 18 x 20 from (0, 0): y is the cut
}

TEST(CutCurve, FollowsTheStaticCut) {
    Settings s;  // depth 6, threshold 3, ratio 20, soft knee
    const ImVec2 min(0.0f, 0.0f), max(18.0f, 20.0f);
    // 91 points spread 0.2 dB apart across the 18 px width, so point i sits at i × 0.2 dB.
    std::vector<ImVec2> p = cut_curve_points(s, min, max);
    ASSERT_EQ(p.size(), 91u);
    EXPECT_EQ(p[0].x, 0.0f);
    EXPECT_NEAR(p[90].x, 18.0f, 1e-5);
    for (int i = 0; i <= 30; ++i) {  // h up to 6 dB: 1.5 h^2 / 12
        const float h = static_cast<float>(i) * 0.2f;
        EXPECT_NEAR(cut_at(p, i), 1.5f * h * h / 12.0f, 1e-4) << h;
    }
    // At 6.6 dB the cut rises linearly above the 3 dB threshold; from 7 dB on it is held at the 6
    // dB depth.
    EXPECT_NEAR(cut_at(p, 33), 1.5f * (6.6f - 3.0f), 1e-4);
    for (int i = 35; i <= 90; ++i) EXPECT_NEAR(cut_at(p, i), 6.0f, 1e-5);

    s.knee = Knee::Hard;
    p = cut_curve_points(s, min, max);
    EXPECT_EQ(cut_at(p, 12), 0.0f);                   // 2.4 dB
    EXPECT_NEAR(cut_at(p, 15), 1.5f * 0.125f, 1e-4);  // 3 dB: the middle of the knee
    EXPECT_NEAR(cut_at(p, 25), 1.5f * 2.0f, 1e-4);
    EXPECT_NEAR(cut_at(p, 60), 6.0f, 1e-5);

    Settings flat;
    flat.ratio = 1.0f;
    // A 1:1 ratio or zero depth gives no cut anywhere.
    for (const ImVec2& q : cut_curve_points(flat, min, max)) EXPECT_EQ(q.y, 0.0f);
    flat = Settings{};
    flat.depth = 0.0f;
    for (const ImVec2& q : cut_curve_points(flat, min, max)) EXPECT_EQ(q.y, 0.0f);

    Settings edge;
    edge.threshold = 18.0f;
    // With the threshold at 18 dB, the curve ends at 1.125.
    EXPECT_NEAR(cut_at(cut_curve_points(edge, min, max), 90), 1.125f, 1e-5);
    // Deeper than the axis or unlimited: capped at 20 dB.
    Settings deep;
    deep.depth = std::numeric_limits<float>::quiet_NaN();
    deep.threshold = 0.0f;
    EXPECT_EQ(cut_at(cut_curve_points(deep, min, max), 90), 20.0f);
}

// Finds the column's widgets by hovering down its centre line: the help text names them.
struct ColumnFixture : ViewProbe {
    Settings working;
    EditorState state = EditorState::create();
    ImVec2 size{};
    // Renders one frame and records the last item's size, which the tests read as the column's
    // size.
    void frame() {
        run_frame(ctx, [&](Ui& ui) {
            detection_column(ui, 500.0f, working, state);
            size = ImGui::GetItemRectSize();
        });
    }
    // The first pointer place, scanning from `from` by `step`, where the help line reads `text`.
    std::optional<ImVec2> find(ImVec2 from, ImVec2 step, std::string_view text) {
        // Up to 200 steps, one frame each, so the help line is updated for every pointer position.
        for (int i = 0; i < 200; ++i) {
            const ImVec2 p(from.x + step.x * static_cast<float>(i),
                           from.y + step.y * static_cast<float>(i));
            ctx.input().pointer_moved(p);
            frame();
            if (state.help_text == text) return p;
        }
        return std::nullopt;
    }
    // Two press/release pairs at one pointer position, with a frame after each press and release.
    void double_click(ImVec2 at) {
        ctx.input().pointer_moved(at);
        for (int i = 0; i < 2; ++i) {
            press();
            frame();
            release();
            frame();
        }
    }
};

TEST(DetectionColumn, SizeAndKnobDefaults) {
    ColumnFixture f;
    f.frame();
    f.frame();
    EXPECT_EQ(f.size.x, kDetectionWidth);
    EXPECT_GE(f.size.y, 472.0f);

    // Depth sits on the centre line; Sharpness, Threshold and Ratio in three 72 px columns.
    const float left = 8.0f, spacing = ImGui::GetStyle().ItemSpacing.x;
    const float column = (kDetectionWidth - 2.0f * spacing) / 3.0f;
    // Each search starts at a column centre and walks down in 2 px steps; the later searches start
    // at the row found for Depth or Sharpness.
    const auto depth =
        f.find({left + 118.0f, 8.0f}, {0.0f, 2.0f}, "Largest cut. 0 dB does nothing.");
    ASSERT_TRUE(depth.has_value());
    const auto sharp = f.find({left + column * 0.5f, depth->y}, {0.0f, 2.0f},
                              "Low: smooth broad bumps. High: narrow rings.");
    ASSERT_TRUE(sharp.has_value());
    const auto thresh = f.find({left + column * 1.5f + spacing, sharp->y}, {0.0f, 2.0f},
                               "How far a band must rise above its neighbours before it is "
                               "cut. Raise it until only the harsh parts are cut.");
    ASSERT_TRUE(thresh.has_value());
    const auto ratio = f.find({left + column * 2.5f + 2.0f * spacing, sharp->y}, {0.0f, 2.0f},
                              "Cut per dB above the threshold. Low ratios leave small bumps nearly "
                              "alone and still cut big ones; \u221E:1 flattens every bump to the "
                              "threshold.");
    ASSERT_TRUE(ratio.has_value());

    // Moves every knob off its default, then double-clicks just below where each was found; each
    // must return to its default.
    f.working.depth = 17.0f;
    f.working.sharpness = 90.0f;
    f.working.threshold = 12.0f;
    f.working.ratio = 2.0f;
    const Settings d;
    f.double_click({depth->x, depth->y + 20.0f});
    EXPECT_EQ(f.working.depth, 6.0f);
    f.double_click({sharp->x, sharp->y + 10.0f});
    EXPECT_EQ(f.working.sharpness, d.sharpness);
    f.double_click({thresh->x, thresh->y + 10.0f});
    EXPECT_EQ(f.working.threshold, d.threshold);
    f.double_click({ratio->x, ratio->y + 10.0f});
    EXPECT_EQ(f.working.ratio, 20.0f);

    // Dragging the Ratio knob up stores the ratio of the new position.
    f.working.ratio = 1.0f;
    f.frame();
    f.ctx.input().pointer_moved({ratio->x, ratio->y + 10.0f});
    f.press();
    f.frame();
    f.ctx.input().pointer_moved({ratio->x, ratio->y - 26.0f});
    f.frame();
    f.release();
    f.frame();
    EXPECT_GT(f.working.ratio, 1.0f);
    EXPECT_FLOAT_EQ(f.working.ratio, position_to_ratio(ratio_to_position(f.working.ratio)));
}

// Frames without input must leave an off-grid ratio exactly as it was set.
TEST(DetectionColumn, UntouchedRatioKeepsItsExactValue) {
    ColumnFixture f;
    f.working.ratio = 4.37f;
    for (int i = 0; i < 5; ++i) f.frame();
    EXPECT_EQ(f.working.ratio, 4.37f);
}

TEST(DetectionColumn, KneeOptionsSelectOnClickAndExplainOnHover) {
    ColumnFixture f;
    f.frame();
    f.frame();
    const char* soft_help = "Soft knee: cuts fade in gradually around the threshold.";
    const char* hard_help = "Hard knee: cuts start right at the threshold and grip twice as fast.";
    // The knee options are at the left of the last row.
    const auto soft = f.find({14.0f, 200.0f}, {0.0f, 2.0f}, soft_help);
    ASSERT_TRUE(soft.has_value());
    // The hard option is searched for below the soft one in 1 px steps.
    const auto hard = f.find(*soft, {0.0f, 1.0f}, hard_help);
    ASSERT_TRUE(hard.has_value());
    f.ctx.input().pointer_moved({hard->x, hard->y + 2.0f});
    f.press();
    f.frame();
    f.release();
    f.frame();
    EXPECT_EQ(f.working.knee, Knee::Hard);
    // Hovering over soft alone must show its help before any click.
    f.ctx.input().pointer_moved({soft->x, soft->y + 2.0f});
    f.frame();
    EXPECT_EQ(f.state.help_text, soft_help);
    f.press();
    f.frame();
    f.release();
    f.frame();
    EXPECT_EQ(f.working.knee, Knee::Soft);
    f.press();  // again: stays Soft
    f.frame();
    f.release();
    f.frame();
    EXPECT_EQ(f.working.knee, Knee::Soft);
}

TEST(DetectionColumn, TypedRatioGoesThroughTheParser) {
    ColumnFixture f;
    f.frame();
    f.frame();
    // The search starts in the right part of the column, where the Ratio knob sits.
    const auto ratio = f.find({8.0f + 200.0f, 8.0f}, {0.0f, 2.0f},
                              "Cut per dB above the threshold. Low ratios leave small bumps nearly "
                              "alone and still cut big ones; \u221E:1 flattens every bump to the "
                              "threshold.");
    ASSERT_TRUE(ratio.has_value());
    // The value field is the last thing under the knob: click down past the caption until
    // the typed ratio arrives.
    for (float y = ratio->y + 58.0f; y < ratio->y + 110.0f; y += 2.0f) {
        f.ctx.input().pointer_moved({ratio->x, y});
        f.frame();
        f.press();
        f.frame();
        f.release();
        f.frame();
        // Typing starts from the shown text: clear it first.
        for (int i = 0; i < 8; ++i) {
            f.ctx.input().key(fw::gui::kKeyBackspace, true);
            f.frame();
            f.ctx.input().key(fw::gui::kKeyBackspace, false);
            f.frame();
        }
        for (char c : std::string_view("6:1")) f.ctx.input().character(static_cast<unsigned>(c));
        f.frame();
        // Stops at the first y where the typed text reaches the settings.
        if (std::fabs(f.working.ratio - 6.0f) < 1e-3f) break;
    }
    EXPECT_NEAR(f.working.ratio, 6.0f, 1e-3);
    // Enter commits the field, and the value must not shift when it does.
    f.ctx.input().key(fw::gui::kKeyEnter, true);
    f.frame();
    f.ctx.input().key(fw::gui::kKeyEnter, false);
    f.frame();
    EXPECT_NEAR(f.working.ratio, 6.0f, 1e-3);
}

}  // namespace
}  // namespace korvel
