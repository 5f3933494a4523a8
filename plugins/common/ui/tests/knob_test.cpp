/*
 * Checks the knob in two ways. Its geometry and pure logic functions (fraction, drag step, key
 * step) are called directly. The widget itself is driven through headless frames by KnobRig, which
 * feeds pointer moves, buttons, modifiers and keys, and counts vertices drawn in the knob's colour
 * to detect the value arc and the focus ring. Each test builds its own rig, so no state carries
 * between cases.
 */
#include "ui/knob.h"

#include <gtest/gtest.h>

#include <cmath>

#include "headless.h"

namespace ui {
namespace {

using fw::gui::Context;
using fw::gui::Response;
using fw::gui::Ui;

constexpr float kPi = 3.14159265f;

TEST(KnobGeometryTest, RadiiAndPointerFollowTheSize) {
    const ImVec2 c(100.0f, 100.0f);
    // At size 100: outer radius 46, arc 44.5, body 39, face 28.86. The pointer runs from 0.35 of
    // the face radius out to 2 px inside it.
    const KnobGeometry g = knob_geometry(c, 100.0f, 0.5f);
    EXPECT_FLOAT_EQ(g.outer_radius, 46.0f);
    EXPECT_FLOAT_EQ(g.arc_radius, 44.5f);
    EXPECT_FLOAT_EQ(g.body_radius, 39.0f);
    EXPECT_FLOAT_EQ(g.face_radius, 28.86f);
    // Half way the pointer stands straight up (screen y grows downward).
    EXPECT_NEAR(g.pointer_angle, 1.5f * kPi, 1e-5);
    EXPECT_NEAR(g.pointer_from.x, 100.0f, 1e-4);
    EXPECT_NEAR(g.pointer_from.y, 100.0f - 0.35f * 28.86f, 1e-4);
    EXPECT_NEAR(g.pointer_to.y, 100.0f - 26.86f, 1e-4);
    // The pointer angle is 0.75π + 1.5π × fraction. Example: 0.25 gives 0.75π + 0.375π.
    struct Case {
        float fraction, angle;
    } angles[] = {{0.0f, 0.75f * kPi}, {1.0f, 2.25f * kPi}, {0.25f, 0.75f * kPi + 0.375f * kPi}};
    for (const Case& a : angles)
        EXPECT_NEAR(knob_geometry(c, 58.0f, a.fraction).pointer_angle, a.angle, 1e-5);
}

TEST(KnobGeometryTest, ArcRunsClockwiseThroughTheTop) {
    const ImVec2 c(0.0f, 0.0f);
    // The arc points sweep only the value's part of the circle. Index 32 is the top at full scale.
    // At fraction 0.5, index 64 is the top. At 0, every point coincides.
    const auto full = knob_arc_points(c, 10.0f, 1.0f);
    const float d = 10.0f * std::sqrt(0.5f);
    EXPECT_NEAR(full[0].x, -d, 1e-4);  // lower left
    EXPECT_NEAR(full[0].y, d, 1e-4);
    EXPECT_NEAR(full[32].x, 0.0f, 1e-4);  // top
    EXPECT_NEAR(full[32].y, -10.0f, 1e-4);
    EXPECT_NEAR(full[64].x, d, 1e-4);  // lower right
    EXPECT_NEAR(full[64].y, d, 1e-4);
    const auto half = knob_arc_points(c, 10.0f, 0.5f);
    EXPECT_NEAR(half[64].x, 0.0f, 1e-4);
    EXPECT_NEAR(half[64].y, -10.0f, 1e-4);
    const auto none = knob_arc_points(c, 10.0f, 0.0f);
    for (const ImVec2& p : none) EXPECT_EQ(p.x, none[0].x);
}

TEST(KnobLogic, FractionIsClamped) {
    struct Case {
        float value, fraction;
    } cases[] = {{0.0f, 0.0f}, {-5.0f, 0.0f}, {5.0f, 0.25f}, {20.0f, 1.0f}, {99.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(knob_fraction(c.value, {0.0f, 20.0f}), c.fraction);
}

TEST(KnobLogic, DragSweepsTheRangeIn180Points) {
    struct Case {
        float value;
        Range range;
        float dy;
        bool shift;
        float expected;
    } cases[] = {
        {0.0f, {0.0f, 20.0f}, -180.0f, false, 20.0f}, {0.0f, {0.0f, 20.0f}, -90.0f, false, 10.0f},
        {0.0f, {0.0f, 20.0f}, -90.0f, true, 1.0f},    {20.0f, {0.0f, 20.0f}, -10.0f, false, 20.0f},
        {20.0f, {0.0f, 20.0f}, 9.0f, false, 19.0f},   {0.0f, {0.0f, 20.0f}, 50.0f, false, 0.0f},
        {-5.0f, {0.0f, 20.0f}, 0.0f, false, 0.0f},    {3.0f, {1.0f, 10.0f}, -18.0f, false, 3.9f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(knob_drag_step(c.value, c.range, c.dy, c.shift), c.expected, 1e-5)
            << c.value << " " << c.dy;
}

TEST(KnobLogicDeathTest, DragOnAnUnorderedRangeIsFatal) {
    // The death message must contain "not ordered". A NaN bound also counts as unordered.
    EXPECT_DEATH(knob_drag_step(1.0f, {2.0f, 1.0f}, 1.0f, false), "not ordered");
    EXPECT_DEATH(knob_drag_step(1.0f, {NAN, 1.0f}, 1.0f, false), "not ordered");
}

TEST(KnobLogic, ArrowKeysStepInTheValuesOwnUnits) {
    struct Case {
        float value;
        Range range;
        bool up, down, shift;
        float expected;
    } cases[] = {
        {50.0f, {0.0f, 100.0f}, true, false, false, 51.0f},
        {9.0f, {0.0f, 18.0f}, true, false, false, 10.0f},
        {9.0f, {0.0f, 18.0f}, false, true, true, 8.9f},
        {50.0f, {0.0f, 100.0f}, true, false, true, 50.1f},
        {18.0f, {0.0f, 18.0f}, true, true, false, 17.0f},  // +1 clamped to 18, then -1
        {0.5f, {0.0f, 18.0f}, false, true, false, 0.0f},
        {25.0f, {0.0f, 18.0f}, false, false, false, 25.0f},  // no key: left alone
    };
    for (const Case& c : cases)
        EXPECT_NEAR(knob_key_step(c.value, c.range, c.up, c.down, c.shift), c.expected, 1e-5);
}

// A knob in a headless frame, with a counter of vertices in its colour.
struct KnobRig {
    // Each rig owns its own context. coloured_vertices counts exact matches of colour.straight(),
    // so only parts drawn in the knob's colour are counted.
    Context ctx;
    float value = 0.0f;
    Range range{0.0f, 20.0f};
    float default_value = 6.0f;
    Color32 colour = Color32::rgb(255, 1, 96);
    Response last;

    // The default dt of 15 ms matches the host timer tick.
    Response frame(float dt = 0.015f) {
        fw::gui::testing::run_frame(
            ctx, [&](Ui& ui) { last = knob(ui, value, range, default_value, 88.0f, colour); }, dt);
        return last;
    }
    int coloured_vertices() const {
        int n = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour.straight()) ++n;
        return n;
    }
    // The centre is floored to whole pixels, so pointer offsets from it are exact distances.
    ImVec2 centre() const { return {std::floor(last.centre().x), std::floor(last.centre().y)}; }
    void move(ImVec2 p) { ctx.input().pointer_moved(p); }
};

TEST(KnobWidget, DragUpFromMinReachesMaxAndComesBackAtOnce) {
    KnobRig k;
    k.frame();
    const ImVec2 c = k.centre();
    k.move(c);
    k.frame();
    k.ctx.input().button(0, true);
    k.frame();
    // 18 moves of 10 px make 180 points, which takes 0 to 20. Going further to 220 points is not
    // stored: returning to 211, 9 points down, gives 19 at once. The Shift move to 121 is 90
    // points down at a tenth of the rate, which subtracts 1.
    for (int i = 1; i <= 18; ++i) {
        k.move(ImVec2(c.x, c.y - 10.0f * static_cast<float>(i)));
        k.frame();
    }
    EXPECT_FLOAT_EQ(k.value, 20.0f);
    k.move(ImVec2(c.x, c.y - 220.0f));
    k.frame();
    EXPECT_FLOAT_EQ(k.value, 20.0f);
    k.move(ImVec2(c.x, c.y - 211.0f));
    k.frame();
    EXPECT_FLOAT_EQ(k.value, 19.0f);
    // Shift from this frame on: a tenth of the rate.
    k.ctx.input().modifiers(true, false, false, false);
    k.move(ImVec2(c.x, c.y - 121.0f));
    k.frame();
    EXPECT_NEAR(k.value, 18.0f, 1e-5);
}

TEST(KnobWidget, SecondClickOfADoubleClickSetsTheDefault) {
    KnobRig k;
    k.value = 15.0f;
    k.frame();
    k.move(k.centre());
    k.frame();
    k.ctx.input().button(0, true);
    k.frame(0.02f);
    k.ctx.input().button(0, false);
    // The first click reports `clicked` and leaves the value at 15. The second click, 40 ms later,
    // resets it to the default 6.
    EXPECT_TRUE(k.frame(0.02f).clicked);
    EXPECT_EQ(k.value, 15.0f);
    k.ctx.input().button(0, true);
    k.frame(0.02f);
    k.ctx.input().button(0, false);
    k.frame(0.02f);
    EXPECT_EQ(k.value, 6.0f);
}

// However slowly the frames come, a double click made within the toolkit's double-click time
// (0.30 s) sets the default and two clicks further apart leave the value.
TEST(KnobWidget, DoubleClickCountsByItsOwnTimesAtFiveAndTenFramesASecond) {
    struct Case {
        int second_click_ms;
        float expected;
    };
    const Case cases[] = {{91, 6.0f}, {250, 6.0f}, {450, 15.0f}, {700, 15.0f}};
    // Spacings of 200 and 100 ms are 5 and 10 frames a second. Phases step by a fifth of the
    // spacing, giving five per rate. Seconds clicks at 91 and 250 ms fall inside 0.30 s and reset
    // the value; 450 and 700 ms leave it at 15.
    for (const int spacing : {200, 100}) {
        for (int phase = 0; phase < spacing; phase += spacing / 5) {
            for (const Case& c : cases) {
                KnobRig k;
                k.value = 15.0f;
                k.frame();
                k.move(k.centre());
                k.frame();
                fw::gui::testing::play_clicks(
                    k.ctx, k.centre(), {{0, 1}, {c.second_click_ms, c.second_click_ms + 1}},
                    fw::gui::testing::frames_every(spacing, phase, 2500), [&](Ui& ui) {
                        k.last = knob(ui, k.value, k.range, k.default_value, 88.0f, k.colour);
                    });
                EXPECT_EQ(k.value, c.expected)
                    << "second click at " << c.second_click_ms << " ms, frames " << spacing
                    << " ms apart from " << phase << " ms";
            }
        }
    }
}

TEST(KnobWidget, DragStartGivesFocusAndArrowsStepInTheSameFrame) {
    KnobRig k;
    k.value = 10.0f;
    k.frame();
    const ImVec2 c = k.centre();
    k.move(c);
    k.frame();
    // This count is taken before the knob has focus, so a rise later shows the ring.
    const int without_ring = k.coloured_vertices();
    k.ctx.input().button(0, true);
    k.frame();
    EXPECT_FALSE(k.last.has_focus);
    k.move(ImVec2(c.x, c.y - 9.0f));
    k.ctx.input().key(fw::gui::kKeyUp, true);
    const Response r = k.frame();
    EXPECT_TRUE(r.drag_started);
    EXPECT_TRUE(r.has_focus);
    // 9 points up on a span of 20 add 1, and the Up arrow adds another 1 in the same frame, giving
    // 12.
    EXPECT_NEAR(k.value, 10.0f + 1.0f + 1.0f, 1e-5);  // 9 points of drag, then the arrow
    EXPECT_GT(k.coloured_vertices(), without_ring);   // the focus ring
    k.ctx.input().key(fw::gui::kKeyUp, false);
    k.ctx.input().button(0, false);
    k.frame();
    // Focus outlasts the button release, so the arrow key still steps the knob.
    k.ctx.input().key(fw::gui::kKeyLeft, true);
    k.frame();
    EXPECT_NEAR(k.value, 11.0f, 1e-5);
    EXPECT_TRUE(k.last.has_focus);
}

TEST(KnobWidget, ValueArcIsLeftOutBelowAThousandth) {
    KnobRig k;
    // 0.021 gives a fraction of 0.00105, which is over the threshold, so the arc appears.
    k.value = 0.0199f;  // fraction 0.000995
    k.frame();
    EXPECT_EQ(k.coloured_vertices(), 0);
    k.value = 0.021f;
    k.frame();
    EXPECT_GT(k.coloured_vertices(), 0);
    k.value = -4.0f;  // below the range: drawn at 0, value untouched
    k.frame();
    EXPECT_EQ(k.coloured_vertices(), 0);
    EXPECT_EQ(k.value, -4.0f);
}

TEST(KnobWidget, TransparentColourDrawsNoArcOrRing) {
    const auto vertices = [] {
        int n = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) n += data->CmdLists[l]->VtxBuffer.Size;
        return n;
    };
    KnobRig k;
    k.colour = Color32::premultiplied(0, 0, 0, 0);
    k.frame();
    // This bare count is taken with the value at the minimum and no focus.
    const int bare = vertices();  // value at min: no arc, no focus
    k.value = 10.0f;
    // The id comes from the previous frame's response, so focus takes effect on the next frame.
    k.ctx.request_focus(k.last.id);
    k.frame();
    EXPECT_TRUE(k.last.has_focus);
    // An equal count shows the arc and ring are skipped entirely, not drawn invisibly. Restoring a
    // visible colour then adds them.
    EXPECT_EQ(vertices(), bare);
    k.colour = Color32::rgb(255, 1, 96);
    k.frame();
    EXPECT_GT(vertices(), bare);
}

}  // namespace
}  // namespace ui
