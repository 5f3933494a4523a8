#include "window_harness.h"

#include <gtest/gtest.h>

// After every other header: windows.h's macros clash with common names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ui::gallery {

// Messages as the system would post them to the editor window: pointer positions in client
// pixels, the buttons and modifier keys held in the mouse messages' key state.
struct Input::Impl {
    HWND target;
    HWND parent;

    void key(bool down, WPARAM vk) {
        const UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
        LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
        if (!down) lp |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
        PostMessageW(target, down ? WM_KEYDOWN : WM_KEYUP, vk, lp);
    }
    void tap(WPARAM vk) {
        key(true, vk);
        key(false, vk);
    }
};

namespace {

HWND child_of(Harness& h) {
    return reinterpret_cast<HWND>(h.window().native_window());
}

// In the order of Key.
constexpr WPARAM kVirtualKeys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_TAB, VK_BACK, VK_SHIFT};

WPARAM virtual_key(Key k) {
    return kVirtualKeys[static_cast<int>(k)];
}

}  // namespace

Input::Input(Harness& host)
    : impl_(new Impl{child_of(host), reinterpret_cast<HWND>(host.parent())}) {}

Input::~Input() = default;

void Input::move(int x, int y, bool left_held, bool shift) {
    const WPARAM keys = (left_held ? MK_LBUTTON : 0) | (shift ? MK_SHIFT : 0);
    PostMessageW(impl_->target, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
}

void Input::button(bool down, int x, int y) {
    PostMessageW(impl_->target, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0,
                 MAKELPARAM(x, y));
}

void Input::key(bool down, Key k) {
    impl_->key(down, virtual_key(k));
}

// Shift as its own key messages around the key: the key messages carry no modifier state.
void Input::tap(Key k, bool shift) {
    if (shift) impl_->key(true, VK_SHIFT);
    impl_->tap(virtual_key(k));
    if (shift) impl_->key(false, VK_SHIFT);
}

// The keys alone; the loop's TranslateMessage makes their WM_CHAR, as a host's does.
void Input::type(std::string_view text) {
    for (const char c : text) impl_->tap(c == '.' ? WPARAM{VK_OEM_PERIOD} : WPARAM(c));
}

void Input::focus(bool in) {
    SetFocus(in ? impl_->target : impl_->parent);
}

std::uintptr_t native_parent_of(Harness& host) {
    return reinterpret_cast<std::uintptr_t>(GetParent(child_of(host)));
}

fw::WindowSize native_client_size(Harness& host) {
    RECT client{};
    GetClientRect(child_of(host), &client);
    return {static_cast<std::uint32_t>(client.right - client.left),
            static_cast<std::uint32_t>(client.bottom - client.top)};
}

bool holds_keyboard(Harness& host) {
    return GetFocus() == child_of(host);
}

std::vector<std::uintptr_t> invalid_parents() {
    return {0, 0x7FFFFFF0};
}

void expect_platform_window_traits(Harness& host) {
    EXPECT_EQ(host.window().fd(), -1);  // no connection to watch: the window has its own timer
    const HWND child = child_of(host);
    ASSERT_TRUE(IsWindow(child));
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    for (const LONG_PTR bit : {WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_NE(GetClassLongPtrW(child, GCL_STYLE) & CS_OWNDC, 0);
}

void expect_platform_window_gone(Harness&, std::uintptr_t native) {
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(native)));
}

// The window keeps the pointer while a button is down.
void expect_pointer_held(Harness& host, bool held) {
    EXPECT_EQ(GetCapture(), held ? child_of(host) : nullptr);
}

// The window's own timer may draw a frame more while the loop waits for the harness's ticks.
void expect_frames(int frames, int pumped) {
    EXPECT_GE(frames, pumped);
}

}  // namespace ui::gallery
