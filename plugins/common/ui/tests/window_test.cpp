// The gallery in a real child window with its GL context, driven by the platform's own input
// and read back: under Xvfb on Linux, under wine on Windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "gallery.h"
#include "pixel_probe.h"
#include "ui/knob.h"
#include "window_harness.h"

#include <imgui.h>

namespace ui::gallery {
namespace {

using fw::gui::testing::near_colour;
using fw::gui::testing::pixel;
using fw::gui::testing::Rgb;

ImVec2 on_arc(const fw::gui::Response& knob, float angle, float scale = 1.0f) {
    const KnobGeometry g = knob_geometry(knob.centre(), knob.size().x, 0.0f);
    return {(knob.centre().x + g.arc_radius * std::cos(angle)) * scale,
            (knob.centre().y + g.arc_radius * std::sin(angle)) * scale};
}

GalleryState state_of(Harness& h) {
    return h.editor().read([](const GalleryState& s) { return s; });
}

TEST(EditorWindow, OpensAsChildOfTheHostWindowAndDrawsTheTheme) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.open()) << host.open().error;
    EXPECT_TRUE(host.window_state()->is_open());
    EXPECT_EQ(native_parent_of(host), host.parent());
    EXPECT_EQ(native_client_size(host), (fw::WindowSize{1180, 760}));
    expect_platform_window_traits(host);

    host.window().context()->input().focus(true);
    host.pump(4);
    const fw::gui::Image img = host.window().capture_frame();
    ASSERT_EQ(img.width, 1180u);
    ASSERT_EQ(img.height, 760u);
    const GalleryState s = state_of(host);

    // Theme: the backdrop's top, the panel fill below it, the field's resting fill.
    EXPECT_TRUE(near_colour(img, {1000, 2}, {20, 21, 24}, 1));
    EXPECT_TRUE(near_colour(img, s.panel_probe, {14, 15, 17}, 0));
    EXPECT_TRUE(near_colour(img, {s.field_min.x + 4, (s.field_min.y + s.field_max.y) / 2},
                            {35, 38, 43}, 0));
    // Depth knob at 12 of 20: accent arc at the top, bare track at the lower right, the face's
    // mid colour in the centre.
    EXPECT_TRUE(near_colour(img, on_arc(s.depth_knob, 1.5f * 3.14159265f), {255, 1, 96}, 8, 1));
    EXPECT_TRUE(near_colour(img, on_arc(s.depth_knob, 0.25f * 3.14159265f), {70, 74, 82}, 8, 1));
    EXPECT_TRUE(near_colour(img, s.depth_knob.centre(), {39, 41, 46}, 1));
    // The focused knob shows its ring in its own colour just outside the track; the knob of
    // the same size 180 points to its left, without focus, has none there.
    const KnobGeometry fg = knob_geometry(s.focus_knob.centre(), 58.0f, 0.0f);
    const ImVec2 ring(s.focus_knob.centre().x, s.focus_knob.centre().y + fg.outer_radius + 2.0f);
    const Rgb with_ring = pixel(img, ring.x, ring.y);
    const Rgb without = pixel(img, ring.x - 180.0f, ring.y);
    EXPECT_GT(with_ring.b - with_ring.r, 80);
    EXPECT_LT(without.b - without.r, 10);
    const std::uintptr_t native = host.window().native_window();
    host.window().close();
    EXPECT_FALSE(host.window_state()->is_open());
    EXPECT_EQ(host.window().fd(), -1);
    expect_platform_window_gone(host, native);
}

TEST(EditorWindow, PointerEventsDragAKnob) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(2);
    const ImVec2 c = state_of(host).ratio_knob.centre();
    const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
    Input send(host);
    send.move(x, y, false);
    host.pump(1);
    send.button(true, x, y);
    host.pump(1);
    expect_pointer_held(host, true);
    send.move(x, y - 10);
    host.pump(1);
    send.move(x, y - 40);
    host.pump(1);
    EXPECT_NEAR(state_of(host).ratio, 0.25f + 40.0f / 180.0f, 1e-4);
    // Shift in the event's state: a tenth of the rate.
    send.move(x, y - 58, true, true);
    host.pump(1);
    EXPECT_NEAR(state_of(host).ratio, 0.25f + 40.0f / 180.0f + 1.8f / 180.0f, 1e-4);
    send.button(false, x, y - 58);
    host.pump(2);
    expect_pointer_held(host, false);
    send.move(x, y - 120, false);  // released: no more change
    host.pump(1);
    EXPECT_NEAR(state_of(host).ratio, 0.25f + 41.8f / 180.0f, 1e-4);
}

TEST(EditorWindow, KeysStepTheFocusedKnobOnlyWhileTheWindowHasFocus) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(3);  // the gallery gives the knob keyboard focus in its second frame
    Input send(host);
    send.tap(Key::up);
    host.pump(2);
    EXPECT_EQ(state_of(host).focused, 40.0f);  // the host holds the keyboard so far
    send.focus(true);
    send.tap(Key::up);
    host.pump(2);
    EXPECT_FLOAT_EQ(state_of(host).focused, 41.0f);
    send.tap(Key::left, true);
    host.pump(2);
    EXPECT_FLOAT_EQ(state_of(host).focused, 40.9f);
    // Shift from its own key events, as when the state bits are missing.
    send.key(true, Key::shift);
    send.tap(Key::right);
    send.key(false, Key::shift);
    host.pump(2);
    EXPECT_FLOAT_EQ(state_of(host).focused, 41.0f);
    send.focus(false);
    send.tap(Key::up);
    host.pump(2);
    EXPECT_FLOAT_EQ(state_of(host).focused, 41.0f);
}

TEST(EditorWindow, KeysTypedFasterThanFramesAllReachAClickedField) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(2);
    const GalleryState s = state_of(host);
    const int x = static_cast<int>((s.field_min.x + s.field_max.x) * 0.5f);
    const int y = static_cast<int>((s.field_min.y + s.field_max.y) * 0.5f);
    Input send(host);
    send.move(x, y, false);
    host.pump(1);
    // The click itself gives the window the keyboard.
    send.button(true, x, y);
    send.button(false, x, y);
    host.pump(2);
    EXPECT_TRUE(holds_keyboard(host));
    // The click selected "12.0"; the burst replaces it, every key between two ticks.
    send.type("17.5");
    host.pump(12);
    EXPECT_EQ(state_of(host).depth, 17.5f);
    for (int i = 0; i < 3; ++i) send.tap(Key::backspace);
    send.type("9");
    host.pump(12);
    EXPECT_EQ(state_of(host).depth, 19.0f);
}

TEST(EditorWindow, ShiftTabAndTabMoveTheFocusRingBetweenKnobs) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(3);  // the "focused" knob has keyboard focus from the second frame
    Input send(host);
    send.focus(true);
    host.pump(1);
    // The ring's lowest point, below each knob's open bottom; "beyond max" is 90 points left.
    const fw::gui::Response focused = state_of(host).focus_knob;
    const KnobGeometry g = knob_geometry(focused.centre(), 58.0f, 0.0f);
    const ImVec2 ring(focused.centre().x, focused.centre().y + g.outer_radius + 2.0f);
    const ImVec2 beyond_ring(ring.x - 90.0f, ring.y);
    const auto cyan = [](Rgb c) { return c.b - c.r > 80; };
    const auto accent = [](Rgb c) { return c.r - c.b > 80; };

    fw::gui::Image img = host.window().capture_frame();
    EXPECT_TRUE(cyan(pixel(img, ring.x, ring.y)));
    EXPECT_FALSE(accent(pixel(img, beyond_ring.x, beyond_ring.y)));
    // Shift+Tab: back to the knob before it in the row, which the arrows now step.
    send.tap(Key::tab, true);
    host.pump(3);
    img = host.window().capture_frame();
    EXPECT_FALSE(cyan(pixel(img, ring.x, ring.y)));
    EXPECT_TRUE(accent(pixel(img, beyond_ring.x, beyond_ring.y)));
    send.tap(Key::down);
    host.pump(2);
    EXPECT_EQ(state_of(host).beyond, 29.0f);  // one step down from 30
    EXPECT_EQ(state_of(host).focused, 40.0f);
    send.tap(Key::tab);
    host.pump(3);
    img = host.window().capture_frame();
    EXPECT_TRUE(cyan(pixel(img, ring.x, ring.y)));
    EXPECT_FALSE(accent(pixel(img, beyond_ring.x, beyond_ring.y)));
}

TEST(EditorWindow, TwoWindowsInOneProcessKeepTheirOwnContexts) {
    Harness a(1180, 760), b(1180, 760);
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    EXPECT_NE(a.window().native_window(), b.window().native_window());
    b.editor().write([](GalleryState& s) { s.depth = 0.0f; });
    for (int i = 0; i < 3; ++i) {
        a.pump(1);
        b.pump(1);
    }
    const fw::gui::Image ia = a.window().capture_frame();
    const fw::gui::Image ib = b.window().capture_frame();
    const fw::gui::Response knob = state_of(a).depth_knob;
    const ImVec2 top = on_arc(knob, 1.5f * 3.14159265f);
    EXPECT_TRUE(near_colour(ia, top, {255, 1, 96}, 8, 1));
    EXPECT_TRUE(near_colour(ib, top, {70, 74, 82}, 8, 1));  // at zero: track only
    // Three ticks and the captured frame.
    expect_frames(state_of(a).frames, 4);
    expect_frames(state_of(b).frames, 4);
    a.window().close();
    b.pump(1);
    EXPECT_TRUE(near_colour(b.window().capture_frame(), top, {70, 74, 82}, 8, 1));
}

TEST(EditorWindow, CornerDragResizesOnlyWhenTheHostAgrees) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(2);
    Input send(host);
    send.move(1174, 754, false);
    host.pump(1);
    send.button(true, 1174, 754);
    host.pump(1);
    send.move(1300, 800);
    host.pump(2);  // one tick to request, the next applies it
    EXPECT_EQ(host.resize_requests, 1);
    EXPECT_EQ(host.last_request, (fw::WindowSize{1306, 806}));
    EXPECT_EQ(host.window_state()->size(), (fw::WindowSize{1306, 806}));
    send.button(false, 1300, 800);
    host.pump(2);
    EXPECT_EQ(native_client_size(host), (fw::WindowSize{1306, 806}));
    EXPECT_EQ(host.window().capture_frame().width, 1306u);

    // A refusing host keeps the size; below the minimum the request is the minimum.
    host.agree_to_resize = false;
    send.move(1300, 800, false);
    host.pump(1);
    send.button(true, 1300, 800);
    host.pump(1);
    send.move(10, 10);
    host.pump(2);
    EXPECT_EQ(host.last_request, (fw::WindowSize{1040, 700}));
    EXPECT_EQ(host.window_state()->size(), (fw::WindowSize{1306, 806}));
    send.button(false, 10, 10);
    host.pump(1);
}

TEST(EditorWindow, OpensAndClosesAgainAndAgain) {
    Harness host(1180, 760);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(host.open());
        EXPECT_FALSE(host.open());  // already open
        host.pump(3);
        expect_frames(state_of(host).frames, 3);  // each opening builds anew
        host.window().close();
        host.window().close();
        EXPECT_FALSE(host.window_state()->is_open());
    }
}

TEST(EditorWindow, HostScaleDrawsInPixelsAndLaysOutInPoints) {
    Harness host(1180, 760);
    host.window().set_scale(1.5);
    ASSERT_TRUE(host.open());
    host.pump(3);
    const fw::gui::Image img = host.window().capture_frame();
    EXPECT_EQ(img.width, 1770u);
    EXPECT_EQ(img.height, 1140u);
    EXPECT_EQ(native_client_size(host), (fw::WindowSize{1770, 1140}));
    const GalleryState s = state_of(host);
    EXPECT_FLOAT_EQ(s.depth_knob.size().x, 88.0f);
    EXPECT_TRUE(
        near_colour(img, on_arc(s.depth_knob, 1.5f * 3.14159265f, 1.5f), {255, 1, 96}, 8, 1));

    // A new scale while open: the window follows and the fonts are rasterised again.
    const std::uint64_t fonts = host.window().context()->fonts_generation();
    host.window().set_scale(1.0);
    EXPECT_GT(host.window().context()->fonts_generation(), fonts);
    host.pump(2);
    const fw::gui::Image one = host.window().capture_frame();
    EXPECT_EQ(one.width, 1180u);
    EXPECT_EQ(one.height, 760u);
    EXPECT_TRUE(near_colour(one, on_arc(s.depth_knob, 1.5f * 3.14159265f), {255, 1, 96}, 8, 1));
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, 16.0f);
}

TEST(EditorWindow, RefusesAParentThatIsNoWindow) {
    Harness host(1180, 760);
    for (const std::uintptr_t parent : invalid_parents()) {
        const fw::gui::OpenResult s = host.window().open(parent);
        EXPECT_FALSE(s) << std::hex << parent;
        EXPECT_FALSE(host.window_state()->is_open());
        EXPECT_EQ(host.window().fd(), -1);
    }
    // A failed opening leaves nothing behind: the next one works.
    EXPECT_TRUE(host.open());
}

}  // namespace
}  // namespace ui::gallery
