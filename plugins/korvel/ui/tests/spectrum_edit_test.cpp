/*
 * Unit tests for the spectrum editor's pointer logic, run on a 1000 x 400 plot with no window.
 * They cover the inverse axis mappings, placing Focus points by double click, choosing what a
 * press grabs, dragging with its clamps and the Shift trail, and wheel width. They also cover the
 * edit_spectrum state machine that ties these together. Each test builds its own Settings or
 * FocusPoints, so no test depends on another running first.
 */
#include "korvel/ui/spectrum_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvel {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Every test here maps through this one plot, so pixel offsets in the cases are measured from its
// edges and mid line.
const PlotArea kPlot = plot_area(ImVec2(0.0f, 0.0f), ImVec2(1000.0f, 400.0f));

// Screen position of a point's disc, built from the same forward mappings that the editor inverts,
// so a press can land exactly on it.
ImVec2 centre_of(const Focus& f) {
    return {frequency_to_x(f.frequency, kPlot), focus_to_y(f.sensitivity, kPlot)};
}

TEST(SpectrumPointer, InverseMappings) {
    EXPECT_FLOAT_EQ(x_to_frequency(kPlot.left, kPlot), 20.0f);
    EXPECT_NEAR(x_to_frequency(kPlot.right, kPlot), 20000.0f, 0.05f);
    // The frequency axis is logarithmic, so the centre maps to the geometric mean of 20 Hz and 20
    // kHz: sqrt(20 x 20000) = 632.456 Hz.
    EXPECT_NEAR(x_to_frequency((kPlot.left + kPlot.right) * 0.5f, kPlot), 632.456f, 1e-2);
    for (float f : {20.0f, 120.0f, 1000.0f, 7500.0f})
        EXPECT_NEAR(x_to_frequency(frequency_to_x(f, kPlot), kPlot), f, f * 1e-5f);
    // Sensitivity is linear about the mid line: 18 dB sits 0.325 of the height above it, so -9 dB
    // sits 0.1625 below. Pointers far above or below clamp to +18 and -18.
    const struct {
        float y, s;
    } sens[] = {{kPlot.mid(), 0.0f},
                {kPlot.mid() - 0.325f * kPlot.height(), 18.0f},
                {kPlot.mid() + 0.1625f * kPlot.height(), -9.0f},
                {-500.0f, 18.0f},
                {5000.0f, -18.0f}};
    for (const auto& c : sens) EXPECT_NEAR(y_to_sensitivity(c.y, kPlot), c.s, 1e-4);
}

TEST(SpectrumPointer, DoubleClickFillsTheFirstFreeSlot) {
    // Slot 0 is taken. Slot 2 holds a stale sensitivity but is disabled, so it counts as free.
    FocusPoints points{};
    points[0].enabled = true;
    points[2].sensitivity = 5.0f;
    EXPECT_EQ(place_focus_point(points, 440.0f), 1u);
    // A placed point gets width 0.5, sensitivity 0 and enabled; slot 2's old sensitivity of 5 is
    // overwritten.
    EXPECT_EQ(points[1], (Focus{440.0f, 0.5f, 0.0f, true}));
    EXPECT_EQ(place_focus_point(points, 880.0f), 2u);
    EXPECT_EQ(points[2], (Focus{880.0f, 0.5f, 0.0f, true}));
    EXPECT_EQ(place_focus_point(points, 1.0f), 3u);
    // With all four slots on, placing returns no value and must leave the points untouched.
    const FocusPoints full = points;
    EXPECT_FALSE(place_focus_point(points, 100.0f).has_value());
    EXPECT_EQ(points, full);
}

TEST(SpectrumPointer, PressPicksTheFirstPointInReachThenTheHandles) {
    Settings s;
    s.low = 200.0f;
    s.high = 16000.0f;
    s.focus[0] = {1000.0f, 0.5f, 0.0f, true};
    s.focus[1] = {1000.0f, 0.5f, 0.0f, true};
    s.focus[2] = {5000.0f, 0.5f, 6.0f, false};
    const ImVec2 p0 = centre_of(s.focus[0]);
    // The second point 10 px to the right of the first.
    s.focus[1].frequency = x_to_frequency(p0.x + 10.0f, kPlot);
    const float low_x = frequency_to_x(s.low, kPlot), high_x = frequency_to_x(s.high, kPlot);
    const struct {
        const char* what;
        ImVec2 press;
        std::optional<std::size_t> target;
    } cases[] = {
        {"9 px from the first, 1 px from the second", {p0.x + 9.0f, p0.y}, 0},
        {"17.9 px", {p0.x - 17.9f, p0.y}, 0},
        {"18 px", {p0.x, p0.y - 18.0f}, std::nullopt},
        {"on a disabled point", centre_of(s.focus[2]), std::nullopt},
        {"11 px right of Low, any height", {low_x + 11.0f, 3.0f}, kDragLow},
        {"12 px from Low", {low_x - 12.0f, 200.0f}, std::nullopt},
        {"near High", {high_x - 11.5f, 390.0f}, kDragHigh},
    };
    // A point's reach is under 18 px (17.9 hits, 18 misses), and points are tried in slot order,
    // so the first wins even when the second is closer. Disabled points are skipped. Handles reach
    // 12 px horizontally at any height: 11 and 11.5 hit, 12 misses.
    for (const auto& c : cases) EXPECT_EQ(pick_drag_target(s, kPlot, c.press), c.target) << c.what;
    // Both handles in reach: Low wins.
    s.high = x_to_frequency(low_x + 10.0f, kPlot);
    EXPECT_EQ(pick_drag_target(s, kPlot, {low_x + 5.0f, 10.0f}), kDragLow);
}

TEST(SpectrumPointer, DragWritesClampedValuesAndKeepsTheBandGap) {
    Settings s;
    s.low = 200.0f;
    s.high = 1000.0f;
    s.focus[1] = {1000.0f, 0.7f, 0.0f, true};
    // Low is clamped to 1 Hz below High (999) and to the 20 Hz floor. High is clamped to 1 Hz
    // above Low (21 once Low is 20) and to the 20 kHz ceiling.
    drag_target_to(kDragLow, s, kPlot, {frequency_to_x(5000.0f, kPlot), 0.0f}, false);
    EXPECT_EQ(s.low, 999.0f);
    drag_target_to(kDragLow, s, kPlot, {-100.0f, 0.0f}, false);
    EXPECT_EQ(s.low, 20.0f);
    drag_target_to(kDragHigh, s, kPlot, {-100.0f, 0.0f}, false);
    EXPECT_EQ(s.high, 21.0f);
    drag_target_to(kDragHigh, s, kPlot, {5000.0f, 0.0f}, false);
    EXPECT_EQ(s.high, 20000.0f);
    s.high = kNaN;  // no limit to keep off
    // With High NaN, Low follows the pointer to 300 Hz without being held below it.
    drag_target_to(kDragLow, s, kPlot, {frequency_to_x(300.0f, kPlot), 0.0f}, false);
    EXPECT_NEAR(s.low, 300.0f, 0.01f);

    // Dragging a Focus point far right and far above clamps it to 20 kHz and +18 dB, and leaves
    // its width and enabled flag as they were.
    drag_target_to(1, s, kPlot, {5000.0f, -300.0f}, false);
    EXPECT_EQ(s.focus[1].frequency, 20000.0f);
    EXPECT_EQ(s.focus[1].sensitivity, 18.0f);
    EXPECT_EQ(s.focus[1].width, 0.7f);
    EXPECT_TRUE(s.focus[1].enabled);
    // The mid line maps back to exactly 0 dB.
    drag_target_to(1, s, kPlot, {frequency_to_x(440.0f, kPlot), kPlot.mid()}, false);
    EXPECT_NEAR(s.focus[1].frequency, 440.0f, 0.01f);
    EXPECT_EQ(s.focus[1].sensitivity, 0.0f);
}

TEST(SpectrumPointer, ShiftCoversATenthOfTheWayPerFrame) {
    Settings s;
    s.focus[0] = {1000.0f, 0.5f, 0.0f, true};
    const ImVec2 pointer(frequency_to_x(2000.0f, kPlot), focus_to_y(10.0f, kPlot));
    // With Shift, each call covers a tenth of the remaining distance, linearly in Hz: 1000 + 0.1 x
    // (2000 - 1000) = 1100, then 1100 + 0.1 x 900 = 1190. Sensitivity goes 0, 1, 1.9 towards 10
    // dB.
    drag_target_to(0, s, kPlot, pointer, true);
    EXPECT_NEAR(s.focus[0].frequency, 1100.0f, 0.05f);
    EXPECT_NEAR(s.focus[0].sensitivity, 1.0f, 1e-4);
    drag_target_to(0, s, kPlot, pointer, true);
    EXPECT_NEAR(s.focus[0].frequency, 1190.0f, 0.05f);
    EXPECT_NEAR(s.focus[0].sensitivity, 1.9f, 1e-4);
}

TEST(SpectrumPointer, WheelWidthClamps) {
    const struct {
        float width, scroll, out;
    } cases[] = {{0.5f, 25.0f, 0.55f},  {2.0f, 25.0f, 2.0f},   {0.05f, -25.0f, 0.05f},
                 {1.0f, -100.0f, 0.8f}, {0.5f, 5000.0f, 2.0f}, {0.5f, kNaN, 0.05f}};
    // Width changes by 0.002 per scroll point (25 points add 0.05, -100 take away 0.2) and is held
    // within [0.05, 2.0]. A NaN scroll ends at the lower bound.
    for (const auto& c : cases) EXPECT_NEAR(wheel_width(c.width, c.scroll), c.out, 1e-6);
}

TEST(SpectrumPointer, DragTargetStateMachine) {
    Settings s;
    s.focus[2] = {1000.0f, 0.5f, 0.0f, true};
    // Selection starts on slot 3 to show that a press on another point replaces it.
    std::optional<std::size_t> selected = 3, target;
    const ImVec2 on_point = centre_of(s.focus[2]);

    SpectrumInput press{.hovered = true, .drag_started = true, .dragged = true};
    press.pointer = ImVec2(on_point.x + 5.0f, on_point.y);
    // The frame that starts the drag both picks slot 2 and moves it to the pointer, 5 px right of
    // its centre.
    edit_spectrum(press, kPlot, s, selected, target);
    EXPECT_EQ(target, 2u);
    EXPECT_EQ(selected, 2u);  // a press on a point selects it
    EXPECT_NEAR(s.focus[2].frequency, x_to_frequency(on_point.x + 5.0f, kPlot), 1e-2);

    // Release clears the drag target but keeps the selection.
    SpectrumInput release{.hovered = true, .drag_stopped = true};
    edit_spectrum(release, kPlot, s, selected, target);
    EXPECT_FALSE(target.has_value());
    EXPECT_EQ(selected, 2u);

    // A drag on empty space edits nothing and keeps the selection.
    const Settings before = s;
    // A press here, far from the only enabled point, grabs nothing.
    press.pointer = ImVec2(kPlot.left + 600.0f, kPlot.top + 10.0f);
    edit_spectrum(press, kPlot, s, selected, target);
    EXPECT_FALSE(target.has_value());
    // Later drag frames with no target must move nothing, wherever the pointer is.
    SpectrumInput drag{.hovered = true, .dragged = true, .pointer = ImVec2(100.0f, 100.0f)};
    edit_spectrum(drag, kPlot, s, selected, target);
    EXPECT_EQ(s.focus, before.focus);
    EXPECT_EQ(selected, 2u);

    // The wheel acts on the selected point, even a disabled one, only over the view.
    s.focus[2].enabled = false;
    // Here 25 points widen the width from 0.5 to 0.55 even though the point is disabled. The next
    // two calls, first off the view and then with no selection, leave it there.
    SpectrumInput wheel{.hovered = true, .scroll_points = 25.0f};
    edit_spectrum(wheel, kPlot, s, selected, target);
    EXPECT_NEAR(s.focus[2].width, 0.55f, 1e-6);
    wheel.hovered = false;
    edit_spectrum(wheel, kPlot, s, selected, target);
    EXPECT_NEAR(s.focus[2].width, 0.55f, 1e-6);
    selected.reset();
    wheel.hovered = true;
    edit_spectrum(wheel, kPlot, s, selected, target);
    EXPECT_NEAR(s.focus[2].width, 0.55f, 1e-6);
}

}  // namespace
}  // namespace korvel
