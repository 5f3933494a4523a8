/*
 * Creates the top-level Win32 window that holds a plug-in editor and hands its HWND to the plug-in
 * as a clap_window_t. open makes the process per-monitor DPI-aware, registers the window class
 * once, and sizes the frame so that the client area matches the requested size; resize keeps that
 * rule. The window's messages arrive through the main loop's pump, so attach and detach do
 * nothing, and the destructor destroys the window.
 */
#include <windows.h>

#include "clap_host/main_loop.h"
#include "clap_host/parent_window.h"

namespace korvel_host {
namespace {

constexpr wchar_t CLASS_NAME[] = L"korvel-host-parent";
constexpr DWORD STYLE = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

LRESULT CALLBACK parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Closing is the host's decision: destroying here would take the editor's window with it
    // while the plug-in still holds it.
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(window, message, wparam, lparam);
}

ATOM window_class() {
    // The static initializer registers the class once per process. If registration fails, the atom
    // stays 0 and every later open reports the error.
    static const ATOM atom = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = parent_procedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = CLASS_NAME;
        return RegisterClassExW(&c);
    }();
    return atom;
}

// The editor makes the process DPI-aware per monitor when it opens; the parent has to be
// created with the same awareness, or Windows refuses to host the editor's window in it.
void become_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // The function is looked up at run time, so a system without it just skips this step.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    void* found =
        user32 != nullptr
            ? reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"))
            : nullptr;
    if (found == nullptr) return;
    const auto set = reinterpret_cast<SetContext>(found);
    // If V2 awareness is refused, the older per-monitor mode is tried.
    if (!set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
}

// The outer size whose client area is width x height.
SIZE outer_size(uint32_t width, uint32_t height) {
    RECT rect{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // AdjustWindowRectEx grows the rectangle by the borders and caption of STYLE, so the outer
    // size is larger than width x height.
    AdjustWindowRectEx(&rect, STYLE, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

HWND hwnd_of(std::uintptr_t handle) {
    return reinterpret_cast<HWND>(handle);
}

}  // namespace

struct ParentWindow::Native {};

ParentWindow::ParentWindow() = default;

const char* ParentWindow::api() {
    return CLAP_WINDOW_API_WIN32;
}

dsp::Result<std::unique_ptr<ParentWindow>> ParentWindow::open(uint32_t width, uint32_t height) {
    become_dpi_aware();
    if (window_class() == 0) return dsp::Error{"The window class cannot be registered"};
    const SIZE size = outer_size(width, height);
    HWND hwnd =
        CreateWindowExW(0, CLASS_NAME, L"korvel-host", STYLE, CW_USEDEFAULT, CW_USEDEFAULT, size.cx,
                        size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return dsp::Error{"The window cannot be created"};
    std::unique_ptr<ParentWindow> window(new ParentWindow());
    window->handle_ = reinterpret_cast<std::uintptr_t>(hwnd);
    window->width_ = width;
    window->height_ = height;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return window;
}

ParentWindow::~ParentWindow() {
    // A handle of 0 means there is no window to destroy.
    if (handle_ != 0) DestroyWindow(hwnd_of(handle_));
}

clap_window_t ParentWindow::clap_window() const {
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = hwnd_of(handle_);
    return window;
}

double ParentWindow::scale() const {
    using GetDpi = UINT(WINAPI*)(HWND);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    void* found = user32 != nullptr
                      ? reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow"))
                      : nullptr;
    const UINT dpi = found != nullptr ? reinterpret_cast<GetDpi>(found)(hwnd_of(handle_)) : 0;
    // 96 dpi is scale 1, so 144 dpi gives 1.5. When the lookup is missing or returns 0, the scale
    // is 1.
    return dpi != 0 ? dpi / 96.0 : 1.0;
}

// The loop's message pump delivers this thread's window messages, the parent's included.
void ParentWindow::attach(MainLoop&) {}
void ParentWindow::detach(MainLoop&) {}

void ParentWindow::resize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    const SIZE size = outer_size(width, height);
    SetWindowPos(hwnd_of(handle_), nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

uint32_t ParentWindow::child_count() const {
    uint32_t count = 0;
    // Only direct children are counted, from GW_CHILD through their GW_HWNDNEXT siblings; windows
    // nested inside them are not.
    for (HWND child = GetWindow(hwnd_of(handle_), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        ++count;
    }
    return count;
}

}  // namespace korvel_host
