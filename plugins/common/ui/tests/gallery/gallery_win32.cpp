/*
 * Implements the Win32 side of Harness. It registers a plain window class, creates a visible
 * top-level window as the editor's parent, and builds the Editor with the gallery's build and draw
 * hooks. Host resize requests are recorded, then either refused or applied by resizing the parent
 * so its client area matches. pump runs the message loop until the gallery has drawn the requested
 * number of frames, the window closes, or a time bound passes. NOMINMAX stops windows.h from
 * defining min and max macros that would break std::min.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>

#include "gallery.h"
#include "message_loop.h"

namespace ui::gallery {

namespace {

constexpr wchar_t kHostClass[] = L"KorvelGalleryHost";

// Every message goes to default processing. The host window only serves as a parent.
LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void register_host_class() {
    // The static initialiser runs once per process, so the class is registered once even when
    // several harnesses are created.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = host_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kHostClass;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
}

// A top-level window whose client area has the size.
HWND make_host_window(std::uint32_t width, std::uint32_t height) {
    register_host_class();
    // The system's pointer stays out of the way of the messages the tests post.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    // AdjustWindowRect grows the wanted client rectangle to the outer size, including caption and
    // borders, so the client area comes out exactly width × height.
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExW(
        0, kHostClass, L"Gallery host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
        r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

Harness::Harness(std::uint32_t width, std::uint32_t height)
    : state_(std::make_shared<fw::EditorWindowState>(width, height)) {
    // parent_ is 0 if window creation fails. ok() and open() test for that, while the editor is
    // still constructed below.
    parent_ = reinterpret_cast<std::uintptr_t>(make_host_window(width, height));
    GalleryState initial;
    // The editor's initial state carries the same EditorWindowState the harness holds, so
    // draw_gallery and the harness share it.
    initial.window = state_;
    editor_ = std::make_unique<fw::gui::Editor<GalleryState>>(state_, initial, build_gallery,
                                                              draw_gallery);
    // Every request is counted and stored before the agreement check, so tests see refused
    // requests too. An accepted size is converted to an outer size the same way as at creation.
    editor_->window().set_host_resize([this](std::uint32_t w, std::uint32_t h) {
        ++resize_requests;
        last_request = {w, h};
        if (!agree_to_resize) return false;
        RECT r{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(reinterpret_cast<HWND>(parent_), nullptr, 0, 0, r.right - r.left,
                     r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    });
}

Harness::~Harness() {
    // The editor goes first, so it is torn down while its parent window still exists.
    editor_.reset();
    if (parent_ != 0) DestroyWindow(reinterpret_cast<HWND>(parent_));
}

fw::gui::OpenResult Harness::open() {
    if (parent_ == 0) return {"Cannot create the host window"};
    return window().open(parent_);
}

void Harness::pump(int ticks) {
    using clock = std::chrono::steady_clock;
    const auto frames = [this] {
        return editor_->read([](const GalleryState& s) { return s.frames; });
    };
    // The target is relative to frames already drawn. Example: 9 ticks from frame 3 waits for
    // frame 12. The time bound is 5 s plus 200 ms a tick, so 9 ticks allow 6.8 s.
    const int target = frames() + ticks;
    // Software drawing under wine is slow; the bound only ends a loop that would never finish.
    const auto give_up =
        clock::now() + std::chrono::seconds(5) + ticks * std::chrono::milliseconds(200);
    fw::gui::testing::dispatch_messages_until(
        [&] { return !window().is_open() || frames() >= target; }, give_up);
}

}  // namespace ui::gallery
