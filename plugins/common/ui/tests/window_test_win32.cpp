// Runs under wine: the gallery in a Win32 child window with a WGL context, driven by messages
// posted to it and by its own frame timer, read back from the back buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "gallery.h"
#include "pixel_probe.h"
#include "ui/knob.h"

#include <imgui.h>

// After every other header: windows.h's macros clash with common names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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

HWND child_of(Harness& h) {
    return reinterpret_cast<HWND>(h.window().native_window());
}

// Messages as the system would post them to the editor window: pointer positions in client
// pixels, the buttons and modifier keys held in the mouse messages' key state.
class Poster {
  public:
    explicit Poster(HWND target) : target_(target) {}
    void motion(int x, int y, WPARAM keys = MK_LBUTTON) {
        PostMessageW(target_, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
    }
    void button(bool down, int x, int y, WPARAM keys = 0) {
        PostMessageW(target_, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, keys | (down ? MK_LBUTTON : 0),
                     MAKELPARAM(x, y));
    }
    void key(bool down, WPARAM vk, bool extended = false) {
        const UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
        LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
        if (extended) lp |= LPARAM{1} << 24;
        if (!down) lp |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
        PostMessageW(target_, down ? WM_KEYDOWN : WM_KEYUP, vk, lp);
    }
    void tap(WPARAM vk, bool extended = false) {
        key(true, vk, extended);
        key(false, vk, extended);
    }
    // A typed character: the key alone; the loop's TranslateMessage makes its WM_CHAR, as a
    // host's does.
    void type(WPARAM vk) { tap(vk); }

  private:
    HWND target_;
};

GalleryState state_of(Harness& h) {
    return h.editor().read([](const GalleryState& s) { return s; });
}

// Dispatches messages for a while, as a host's loop would, whatever they do.
void run_loop_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    // Frames slower than the timer's period leave a tick always pending: the time is checked
    // after every message.
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
}

TEST(EditorWindowWin32, OpensAsChildOfTheHostWindowAndDrawsTheTheme) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.open());
    EXPECT_TRUE(host.window_state()->is_open());
    EXPECT_EQ(host.window().fd(), -1);

    const HWND child = child_of(host);
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetParent(child)), host.parent());
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    for (const LONG_PTR bit : {WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_NE(GetClassLongPtrW(child, GCL_STYLE) & CS_OWNDC, 0);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right - client.left, 1180);
    EXPECT_EQ(client.bottom - client.top, 760);

    host.window().context()->input().focus(true);
    host.pump(4);
    const fw::gui::Image img = host.window().capture_frame();
    ASSERT_EQ(img.width, 1180u);
    ASSERT_EQ(img.height, 760u);
    const GalleryState s = state_of(host);

    // The same colours the X11 window shows.
    EXPECT_TRUE(near_colour(img, {1000, 2}, {20, 21, 24}, 1));
    EXPECT_TRUE(near_colour(img, s.panel_probe, {14, 15, 17}, 0));
    EXPECT_TRUE(near_colour(img, {s.field_min.x + 4, (s.field_min.y + s.field_max.y) / 2},
                            {35, 38, 43}, 0));
    EXPECT_TRUE(near_colour(img, on_arc(s.depth_knob, 1.5f * 3.14159265f), {255, 1, 96}, 8, 1));
    EXPECT_TRUE(near_colour(img, on_arc(s.depth_knob, 0.25f * 3.14159265f), {70, 74, 82}, 8, 1));
    EXPECT_TRUE(near_colour(img, s.depth_knob.centre(), {39, 41, 46}, 1));
    host.window().close();
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(host.window_state()->is_open());
}

TEST(EditorWindowWin32, FramesComeFromTheWindowsOwnTimerAndStopWhileHidden) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    const auto frames = [&] { return state_of(host).frames; };
    // Nothing but the message loop runs: the frames come from the window's 15 ms timer.
    run_loop_for(std::chrono::milliseconds(600));
    const int shown = frames();
    EXPECT_GE(shown, 5);
    EXPECT_LE(shown, 600 / 15 + 2);

    host.window().set_visible(false);
    EXPECT_FALSE(IsWindowVisible(child_of(host)));
    const int before = frames();
    run_loop_for(std::chrono::milliseconds(300));
    EXPECT_EQ(frames(), before);

    host.window().set_visible(true);
    EXPECT_TRUE(IsWindowVisible(child_of(host)));
    run_loop_for(std::chrono::milliseconds(300));
    EXPECT_GT(frames(), before);
}

TEST(EditorWindowWin32, PostedPointerMessagesDragAKnob) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(2);
    const ImVec2 c = state_of(host).ratio_knob.centre();
    const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
    Poster send(child_of(host));
    send.motion(x, y, 0);
    host.pump(1);
    send.button(true, x, y);
    host.pump(1);
    EXPECT_EQ(GetCapture(), child_of(host));  // the window keeps the pointer while down
    send.motion(x, y - 10);
    host.pump(1);
    send.motion(x, y - 40);
    host.pump(1);
    EXPECT_NEAR(state_of(host).ratio, 0.25f + 40.0f / 180.0f, 1e-4);
    // Shift in the message's key state: a tenth of the rate.
    send.motion(x, y - 58, MK_LBUTTON | MK_SHIFT);
    host.pump(1);
    EXPECT_NEAR(state_of(host).ratio, 0.25f + 40.0f / 180.0f + 1.8f / 180.0f, 1e-4);
    send.button(false, x, y - 58);
    host.pump(2);
    EXPECT_EQ(GetCapture(), nullptr);
    send.motion(x, y - 120, 0);  // released: no more change
    host.pump(1);
    EXPECT_NEAR(state_of(host).ratio, 0.25f + 41.8f / 180.0f, 1e-4);
}

TEST(EditorWindowWin32, KeysStepTheFocusedKnobOnlyWhileTheWindowHasFocus) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(3);  // the gallery gives the knob keyboard focus in its second frame
    Poster send(child_of(host));
    send.tap(VK_UP);
    host.pump(2);
    EXPECT_EQ(state_of(host).focused, 40.0f);  // the host holds the keyboard so far
    SetFocus(child_of(host));
    send.tap(VK_UP);
    host.pump(2);
    EXPECT_FLOAT_EQ(state_of(host).focused, 41.0f);
    // Shift from its own key messages.
    send.key(true, VK_SHIFT);
    send.tap(VK_LEFT);
    send.key(false, VK_SHIFT);
    host.pump(2);
    EXPECT_FLOAT_EQ(state_of(host).focused, 40.9f);
    SetFocus(reinterpret_cast<HWND>(host.parent()));
    send.tap(VK_UP);
    host.pump(2);
    EXPECT_FLOAT_EQ(state_of(host).focused, 40.9f);
}

TEST(EditorWindowWin32, CharactersTypedFasterThanFramesAllReachAClickedField) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(2);
    const GalleryState s = state_of(host);
    const int x = static_cast<int>((s.field_min.x + s.field_max.x) * 0.5f);
    const int y = static_cast<int>((s.field_min.y + s.field_max.y) * 0.5f);
    Poster send(child_of(host));
    send.motion(x, y, 0);
    host.pump(1);
    // The click itself gives the window the keyboard.
    send.button(true, x, y);
    send.button(false, x, y);
    host.pump(2);
    EXPECT_EQ(GetFocus(), child_of(host));
    for (const WPARAM vk : {WPARAM{'1'}, WPARAM{'7'}, WPARAM{VK_OEM_PERIOD}, WPARAM{'5'}})
        send.type(vk);
    host.pump(12);
    EXPECT_EQ(state_of(host).depth, 17.5f);
    for (int i = 0; i < 3; ++i) send.tap(VK_BACK);
    send.type('9');
    host.pump(12);
    EXPECT_EQ(state_of(host).depth, 19.0f);
}

TEST(EditorWindowWin32, ShiftTabAndTabMoveTheFocusRingBetweenKnobs) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(3);
    SetFocus(child_of(host));
    Poster send(child_of(host));
    host.pump(1);
    const fw::gui::Response focused = state_of(host).focus_knob;
    const KnobGeometry g = knob_geometry(focused.centre(), 58.0f, 0.0f);
    const ImVec2 ring(focused.centre().x, focused.centre().y + g.outer_radius + 2.0f);
    const ImVec2 beyond_ring(ring.x - 90.0f, ring.y);
    const auto cyan = [](Rgb c) { return c.b - c.r > 80; };
    const auto accent = [](Rgb c) { return c.r - c.b > 80; };

    fw::gui::Image img = host.window().capture_frame();
    EXPECT_TRUE(cyan(pixel(img, ring.x, ring.y)));
    EXPECT_FALSE(accent(pixel(img, beyond_ring.x, beyond_ring.y)));
    send.key(true, VK_SHIFT);
    send.tap(VK_TAB);
    send.key(false, VK_SHIFT);
    host.pump(3);
    img = host.window().capture_frame();
    EXPECT_FALSE(cyan(pixel(img, ring.x, ring.y)));
    EXPECT_TRUE(accent(pixel(img, beyond_ring.x, beyond_ring.y)));
    send.tap(VK_DOWN);
    host.pump(2);
    EXPECT_EQ(state_of(host).beyond, 29.0f);
    EXPECT_EQ(state_of(host).focused, 40.0f);
    send.tap(VK_TAB);
    host.pump(3);
    img = host.window().capture_frame();
    EXPECT_TRUE(cyan(pixel(img, ring.x, ring.y)));
}

TEST(EditorWindowWin32, TwoWindowsInOneProcessKeepTheirOwnContexts) {
    Harness a(1180, 760), b(1180, 760);
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    b.editor().write([](GalleryState& s) { s.depth = 0.0f; });
    a.pump(3);
    b.pump(3);
    const fw::gui::Image ia = a.window().capture_frame();
    const fw::gui::Image ib = b.window().capture_frame();
    const fw::gui::Response knob = state_of(a).depth_knob;
    const ImVec2 top = on_arc(knob, 1.5f * 3.14159265f);
    EXPECT_TRUE(near_colour(ia, top, {255, 1, 96}, 8, 1));
    EXPECT_TRUE(near_colour(ib, top, {70, 74, 82}, 8, 1));  // at zero: track only
    EXPECT_NE(a.window().native_window(), b.window().native_window());
    a.window().close();
    b.pump(1);
    EXPECT_TRUE(near_colour(b.window().capture_frame(), top, {70, 74, 82}, 8, 1));
}

TEST(EditorWindowWin32, CornerDragResizesOnlyWhenTheHostAgrees) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    host.pump(2);
    Poster send(child_of(host));
    send.motion(1174, 754, 0);
    host.pump(1);
    send.button(true, 1174, 754);
    host.pump(1);
    send.motion(1300, 800);
    host.pump(2);  // one tick to request, the next applies it
    EXPECT_EQ(host.resize_requests, 1);
    EXPECT_EQ(host.last_request, (fw::WindowSize{1306, 806}));
    EXPECT_EQ(host.window_state()->size(), (fw::WindowSize{1306, 806}));
    send.button(false, 1300, 800);
    host.pump(2);
    RECT client{};
    GetClientRect(child_of(host), &client);
    EXPECT_EQ(client.right, 1306);
    EXPECT_EQ(client.bottom, 806);
    EXPECT_EQ(host.window().capture_frame().width, 1306u);

    host.agree_to_resize = false;
    send.motion(1300, 800, 0);
    host.pump(1);
    send.button(true, 1300, 800);
    host.pump(1);
    send.motion(10, 10);
    host.pump(2);
    EXPECT_EQ(host.last_request, (fw::WindowSize{1040, 700}));
    EXPECT_EQ(host.window_state()->size(), (fw::WindowSize{1306, 806}));
    send.button(false, 10, 10);
    host.pump(1);
}

TEST(EditorWindowWin32, OpensAndClosesAgainAndAgain) {
    Harness host(1180, 760);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(host.open());
        EXPECT_FALSE(host.open());  // already open
        host.pump(3);
        EXPECT_GE(state_of(host).frames, 3);  // each opening builds anew
        host.window().close();
        host.window().close();
        EXPECT_FALSE(host.window_state()->is_open());
    }
}

TEST(EditorWindowWin32, HostScaleDrawsInPixelsAndLaysOutInPoints) {
    Harness host(1180, 760);
    host.window().set_scale(1.5);
    ASSERT_TRUE(host.open());
    host.pump(3);
    const fw::gui::Image img = host.window().capture_frame();
    EXPECT_EQ(img.width, 1770u);
    EXPECT_EQ(img.height, 1140u);
    RECT client{};
    GetClientRect(child_of(host), &client);
    EXPECT_EQ(client.right, 1770);
    const GalleryState s = state_of(host);
    EXPECT_FLOAT_EQ(s.depth_knob.size().x, 88.0f);
    EXPECT_TRUE(
        near_colour(img, on_arc(s.depth_knob, 1.5f * 3.14159265f, 1.5f), {255, 1, 96}, 8, 1));
    host.window().set_scale(1.0);
    host.pump(2);
    const fw::gui::Image one = host.window().capture_frame();
    EXPECT_EQ(one.width, 1180u);
    EXPECT_TRUE(near_colour(one, on_arc(s.depth_knob, 1.5f * 3.14159265f), {255, 1, 96}, 8, 1));
}

TEST(EditorWindowWin32, RefusesAParentThatIsNoWindow) {
    Harness host(1180, 760);
    for (const std::uintptr_t parent : {std::uintptr_t{0}, std::uintptr_t{0x7FFFFFF0}}) {
        const fw::gui::OpenResult s = host.window().open(parent);
        EXPECT_FALSE(s);
        EXPECT_FALSE(host.window_state()->is_open());
    }
    // A failed opening leaves nothing behind: the next one works.
    EXPECT_TRUE(host.open());
}

}  // namespace
}  // namespace ui::gallery
