#include "window_harness.h"

#include <gtest/gtest.h>

// After every other header: Xlib's macros clash with common names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef None

namespace ui::gallery {

// Events as another client (the host, a window manager or the server) would send them. Each
// call returns once the server has handled it, so the event already waits on the editor's
// connection when the next frame takes its input.
struct Input::Impl {
    Display* d;
    Window target;

    void send(XEvent& e, long mask) {
        XSendEvent(d, target, True, mask, &e);
        XSync(d, False);
    }
    void key(bool down, KeySym sym, unsigned state) {
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.display = d;
        e.xkey.window = target;
        e.xkey.keycode = XKeysymToKeycode(d, sym);
        e.xkey.state = state;
        e.xkey.same_screen = True;
        send(e, down ? KeyPressMask : KeyReleaseMask);
    }
};

namespace {

// In the order of Key.
constexpr KeySym kKeysyms[] = {XK_Up, XK_Down, XK_Left, XK_Right, XK_Tab, XK_BackSpace, XK_Shift_L};

KeySym keysym(Key k) {
    return kKeysyms[static_cast<int>(k)];
}

KeySym keysym(char c) {
    if (c >= '0' && c <= '9') return XK_0 + static_cast<KeySym>(c - '0');
    return c == '.' ? XK_period : XK_VoidSymbol;
}

template <typename F>
auto with_display(F f) {
    Display* d = XOpenDisplay(nullptr);
    auto result = f(d);
    XCloseDisplay(d);
    return result;
}

}  // namespace

Input::Input(Harness& host)
    : impl_(new Impl{XOpenDisplay(nullptr), static_cast<Window>(host.window().native_window())}) {}

Input::~Input() {
    XCloseDisplay(impl_->d);
}

void Input::move(int x, int y, bool left_held, bool shift) {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = impl_->d;
    e.xmotion.window = impl_->target;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = (left_held ? Button1Mask : 0u) | (shift ? ShiftMask : 0u);
    e.xmotion.same_screen = True;
    impl_->send(e, PointerMotionMask);
}

void Input::button(bool down, int x, int y) {
    XEvent e{};
    e.xbutton.type = down ? ButtonPress : ButtonRelease;
    e.xbutton.display = impl_->d;
    e.xbutton.window = impl_->target;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.state = down ? 0 : Button1Mask;  // the state before the event
    e.xbutton.same_screen = True;
    impl_->send(e, down ? ButtonPressMask : ButtonReleaseMask);
}

void Input::key(bool down, Key k) {
    // The state is the one before the event: Shift's own release still carries it.
    impl_->key(down, keysym(k), k == Key::shift && !down ? ShiftMask : 0u);
}

void Input::tap(Key k, bool shift) {
    const unsigned state = shift ? ShiftMask : 0u;
    impl_->key(true, keysym(k), state);
    impl_->key(false, keysym(k), state);
}

void Input::type(std::string_view text) {
    for (const char c : text) {
        impl_->key(true, keysym(c), 0);
        impl_->key(false, keysym(c), 0);
    }
}

void Input::focus(bool in) {
    XEvent e{};
    e.xfocus.type = in ? FocusIn : FocusOut;
    e.xfocus.display = impl_->d;
    e.xfocus.window = impl_->target;
    e.xfocus.mode = NotifyNormal;
    e.xfocus.detail = NotifyAncestor;
    impl_->send(e, FocusChangeMask);
}

std::uintptr_t native_parent_of(Harness& host) {
    return with_display([&](Display* d) {
        Window root = 0, parent = 0, *children = nullptr;  // NOLINT
        unsigned count = 0;
        XQueryTree(d, host.window().native_window(), &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        return static_cast<std::uintptr_t>(parent);
    });
}

fw::WindowSize native_client_size(Harness& host) {
    return with_display([&](Display* d) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(d, host.window().native_window(), &attrs);
        return fw::WindowSize{static_cast<std::uint32_t>(attrs.width),
                              static_cast<std::uint32_t>(attrs.height)};
    });
}

bool holds_keyboard(Harness& host) {
    return with_display([&](Display* d) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == host.window().native_window();
    });
}

std::vector<std::uintptr_t> invalid_parents() {
    return {0x7FFFFFF0ul};
}

void expect_platform_window_traits(Harness& host) {
    // The editor's own X connection, which the host watches for readiness.
    EXPECT_GE(host.window().fd(), 0);
}

void expect_platform_window_gone(Harness&, std::uintptr_t native) {
    const bool exists = with_display([&](Display* d) {
        XWindowAttributes attrs{};
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const bool found = XGetWindowAttributes(d, native, &attrs) != 0;
        XSetErrorHandler(nullptr);
        return found;
    });
    EXPECT_FALSE(exists);
}

// Sent events start no grab in the server: there is nothing of the pointer's to check.
void expect_pointer_held(Harness&, bool) {}

void expect_frames(int frames, int pumped) {
    EXPECT_EQ(frames, pumped);
}

}  // namespace ui::gallery
