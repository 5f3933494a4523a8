// The fixture's window on Windows: a child of the host's window that posts itself a message on
// every tick, which reaches it only through the host's message loop.
#include <windows.h>

#include "fixture.h"

namespace {

constexpr wchar_t CLASS_NAME[] = L"korvel-host-fixture";
constexpr UINT TICK_MESSAGE = WM_APP + 1;

HINSTANCE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&CLASS_NAME), &module);
    return module;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == TICK_MESSAGE) {
        auto* f = reinterpret_cast<Fixture*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (f != nullptr) note_loop_event(*f);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Registered while a window is open, so that no class outlives the library's code.
bool register_class() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = procedure;
    c.hInstance = this_module();
    c.lpszClassName = CLASS_NAME;
    return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

const char* fixture_window_api() {
    return CLAP_WINDOW_API_WIN32;
}

bool fixture_window_open(Fixture& f, const clap_window_t& parent) {
    if (!register_class()) return false;
    HWND window = CreateWindowExW(0, CLASS_NAME, L"", WS_CHILD | WS_VISIBLE, 0, 0, 320, 200,
                                  static_cast<HWND>(parent.win32), nullptr, this_module(), nullptr);
    if (window == nullptr) return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&f));
    f.window = window;
    return true;
}

bool fixture_window_tick(Fixture& f) {
    return f.window != nullptr && PostMessageW(static_cast<HWND>(f.window), TICK_MESSAGE, 0, 0);
}

void fixture_window_on_fd(Fixture&, int, clap_posix_fd_flags_t) {}

void fixture_window_close(Fixture& f) {
    if (f.window == nullptr) return;
    DestroyWindow(static_cast<HWND>(f.window));
    f.window = nullptr;
    UnregisterClassW(CLASS_NAME, this_module());
}
