/*
 * Checks the widget helpers in two ways. The caption-size and dB bar functions are checked on
 * values alone. Labelled knobs and meter chips are drawn in one headless frame after apply_theme,
 * and the test then reads back the value, the response size or the layout cursor position.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "headless.h"
#include "ui/theme.h"

namespace ui {
namespace {

using fw::gui::Context;
using fw::gui::Ui;

TEST(Widgets, KnobCaptionGrowsAboveSize100) {
    const std::pair<float, float> cases[] = {
        {58.0f, 12.0f}, {100.0f, 12.0f}, {100.5f, 14.0f}, {140.0f, 14.0f}};
    // The caption moves to 14 points only when the size is strictly above 100, so exactly 100
    // still gets 12.
    for (const auto& [size, points] : cases) EXPECT_EQ(knob_caption_size(size), points);
}

TEST(Widgets, BarMeterTextAndFill) {
    struct Case {
        float level;
        const char* text;
        float fraction;
    } cases[] = {
        {-60.0f, "\u2212\u221E", 0.0f},
        {-75.0f, "\u2212\u221E", 0.0f},
        {-59.96f, "-60.0 dB", 0.04f / 60.0f},
        {-30.0f, "-30.0 dB", 0.5f},
        {0.0f, "0.0 dB", 1.0f},
        {4.25f, "4.2 dB", 1.0f},
    };
    // At or below -60 the text is a Unicode minus and infinity with an empty bar. Above that, the
    // fraction is (level + 60) / 60, capped at 1, so -30 fills half; 4.25 shows as "4.2 dB", so
    // the text is not rounded half up.
    for (const Case& c : cases) {
        EXPECT_EQ(db_bar_text(c.level), c.text);
        EXPECT_NEAR(db_bar_fraction(c.level), c.fraction, 1e-5);
    }
}

TEST(Widgets, LabelledKnobPullsAValueIntoRangeInItsFrame) {
    Context ctx;
    apply_theme(ctx);
    float depth = 25.0f;
    fw::gui::testing::run_frame(ctx, [&](Ui& ui) {
        // The value starts above the range's upper end of 20.
        labelled_knob(ui, "Depth", depth, {0.0f, 20.0f}, 6.0f, " dB", 88.0f, kAccent);
    });
    // Drawing the knob once is enough to clamp the value to the top of its range.
    EXPECT_EQ(depth, 20.0f);
}

TEST(Widgets, LabelledKnobReturnsTheKnobsResponse) {
    Context ctx;
    apply_theme(ctx);
    float v = 5.0f;
    fw::gui::Response r;
    const auto frame = [&] {
        fw::gui::testing::run_frame(ctx, [&](Ui& ui) {
            r = labelled_knob(ui, "Sharpness", v, {0.0f, 100.0f}, 50.0f, " %", 58.0f, kAccent);
        });
    };
    frame();
    // The response is exactly the knob's 58-point square, without the caption beneath it.
    EXPECT_FLOAT_EQ(r.size().x, 58.0f);
    EXPECT_FLOAT_EQ(r.size().y, 58.0f);
}

TEST(Widgets, MeterChipLeavesTenPointsAfterItsValue) {
    Context ctx;
    apply_theme(ctx);
    float with_chip = 0.0f, with_labels = 0.0f;
    fw::gui::testing::run_frame(ctx, [&](Ui& ui) {
        ui.horizontal([&](Ui& row) {
            meter_chip(row, "IN", "-12.0 dBFS", kText);
            // A 1×1 allocation serves as a probe: its left edge is where the row's cursor stood
            // after the chip.
            with_chip = row.allocate_exact_size(ImVec2(1, 1), fw::gui::kSenseHover).min.x;
        });
        ui.horizontal([&](Ui& row) {
            row.label("IN", {kCaptionSize, fw::gui::kProportional}, kCaptionGrey);
            row.label("-12.0 dBFS", {13.0f, fw::gui::kMonospace}, kText);
            with_labels = row.allocate_exact_size(ImVec2(1, 1), fw::gui::kSenseHover).min.x;
        });
    });
    // Both rows draw the same texts in the same fonts, so the 10-point gap is the space the chip
    // leaves after its value.
    EXPECT_FLOAT_EQ(with_chip - with_labels, 10.0f);
}

}  // namespace
}  // namespace ui
