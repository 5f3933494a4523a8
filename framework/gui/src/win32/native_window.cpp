/*
 * Hosts the editor as a Win32 child window of a host-supplied parent, with an OpenGL 3.2 core
 * context, and turns that window's messages into toolkit input. open_native_window registers a
 * per-module window class, loads the WGL extension entry points once through a throwaway window,
 * and creates the child with the NativeWindow as its creation parameter so that window_proc can
 * route messages to NativeWindow::handle. It then picks a pixel format, makes the context,
 * registers a refusing drop target and starts a frame timer whose WM_TIMER, delivered by the
 * host's own loop, calls the tick callback. Input reaches the InputQueue only after attach_context
 * sets a Context, which also points the toolkit's clipboard callbacks at the window. destroy
 * undoes the setup and runs through NativeWindowDeleter, also for a half-built window when opening
 * fails.
 */
#include "platform_gl.h"
// After windows.h.
#include <GL/wglext.h>
#include <ole2.h>
#include <windowsx.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "native_window.h"

#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif

namespace fw::gui {

namespace {

// The frame timer of every editor window: its id and period.
constexpr UINT_PTR kFrameTimer = 4242;
// At 15 ms the timer asks for about 66 frames a second, though WM_TIMER is a low-priority message
// and can arrive later.
constexpr UINT kFramePeriodMs = 15;

// The module (plug-in DLL or program) this code is linked into.
HINSTANCE this_module() {
    // Stays null if the lookup fails; the window class is then registered with a null instance.
    HMODULE module = nullptr;
    // FROM_ADDRESS with the address of this very function yields the module holding this code, not
    // the program that loaded it. UNCHANGED_REFCOUNT means no matching FreeLibrary is owed.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The window class, registered once per module under a name of its own, so that two copies of
// the plug-in (or two plug-ins built from this code) never share a window procedure. A DLL's
// classes outlive it unless it unregisters them, so the class goes when the module unloads.
class WindowClass {
  public:
    // A failed registration leaves atom_ at 0, so ok() reports it and the destructor skips the
    // unregister.
    WindowClass() {
        module_ = this_module();
        // The module's address in hexadecimal tells the copies apart.
        std::wstring name = L"KorvelEditorWindow-";
        auto address = reinterpret_cast<std::uintptr_t>(module_);
        // One hexadecimal digit per four bits, from the top nibble down: a 64-bit address of
        // 0x180000000 gives the suffix 0000000180000000.
        for (int shift = 60; shift >= 0; shift -= 4)
            name += L"0123456789ABCDEF"[(address >> shift) & 0xF];
        // The name is at most 63 characters, so the last array element stays zero and the copy
        // stays terminated.
        name.copy(name_, sizeof name_ / sizeof name_[0] - 1);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // CS_OWNDC gives each window one private device context; GetDC in open_native_window
        // returns it, and it keeps the pixel format and the GL binding for the window's whole
        // life.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = window_proc;
        wc.hInstance = module_;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = name_;
        atom_ = RegisterClassExW(&wc);
    }
    ~WindowClass() {
        if (atom_ != 0) UnregisterClassW(name_, module_);
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    bool ok() const { return atom_ != 0; }
    const wchar_t* name() const { return name_; }
    HINSTANCE module() const { return module_; }

  private:
    HINSTANCE module_ = nullptr;
    wchar_t name_[64] = {};
    ATOM atom_ = 0;
};

const WindowClass& window_class() {
    // Registered on the first call, shared by the dummy window and every editor window, and
    // destroyed with the module's statics.
    static const WindowClass c;
    return c;
}

// Per-monitor DPI awareness for the process: V2 where the system knows it, else V1. A host
// that set the awareness already makes the call fail with "access denied", which is fine.
void set_dpi_awareness() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // The entry point is looked up at run time, so the code loads even where user32 lacks it; the
    // process keeps its current awareness then.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        user32 ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr));
    if (set == nullptr) return;
    // Any other failure of V2 falls through to the V1 request, whose own result is not checked.
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) || GetLastError() == ERROR_ACCESS_DENIED)
        return;
    set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

// A drop target that takes nothing, so that drags over the editor show "no drop" instead of
// reaching the host's window behind it.
class RefusingDropTarget final : public IDropTarget {
  public:
    // Hands out the same object for IUnknown and IDropTarget and counts each handed-out pointer,
    // as COM expects of a successful query.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The window owns the object; OLE's references only count.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The count starts at 1 for the owning window and never frees the object, which lives inside
    // NativeWindow.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return refuse(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        return refuse(effect);
    }
    // Nothing was accepted on enter, so there is nothing to undo.
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return refuse(effect);
    }

  private:
    // Reports "no effect" for every drag position and for the drop itself; S_OK tells OLE the call
    // worked, not that anything was taken.
    static HRESULT refuse(DWORD* effect) {
        if (effect != nullptr) *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    ULONG refs_ = 1;
};

// The WGL extension entry points, loaded once through a throwaway window and context: a real
// window's pixel format can be set only once, and only these choose an sRGB-capable format
// and a core-profile context.
struct WglExtensions {
    // open_native_window needs choose_pixel_format and create_context; the other two entry points
    // are optional and are checked for null where used.
    PFNWGLCHOOSEPIXELFORMATARBPROC choose_pixel_format = nullptr;
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC pixel_format_attribute = nullptr;
    PFNWGLCREATECONTEXTATTRIBSARBPROC create_context = nullptr;
    PFNWGLSWAPINTERVALEXTPROC swap_interval = nullptr;
};

template <class F>
F gl_proc(const char* name) {
    // wglGetProcAddress returns a generic PROC; the cast goes through void* to the entry point's
    // own pointer type. It yields entry points only while a context is current.
    return reinterpret_cast<F>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

// Every failure path returns the structure with the remaining members null.
WglExtensions load_wgl_extensions() {
    WglExtensions ext;
    const WindowClass& wc = window_class();
    // The dummy gets no creation parameter, so window_proc stores null for it and hands all of its
    // messages to DefWindowProcW.
    HWND dummy = CreateWindowExW(0, wc.name(), L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                                 0, 1, 1, nullptr, nullptr, wc.module(), nullptr);
    if (dummy == nullptr) return ext;
    HDC dc = GetDC(dummy);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    // A legacy pixel format and context are enough to make a context current so the ARB and EXT
    // entry points can be fetched.
    const int format = ChoosePixelFormat(dc, &pfd);
    if (format != 0 && SetPixelFormat(dc, format, &pfd)) {
        if (HGLRC gl = wglCreateContext(dc)) {
            if (wglMakeCurrent(dc, gl)) {
                ext.choose_pixel_format =
                    gl_proc<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
                ext.pixel_format_attribute =
                    gl_proc<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
                ext.create_context =
                    gl_proc<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
                ext.swap_interval = gl_proc<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
                // The temporary context is unbound before it is deleted, and the dummy window then
                // goes, taking its fixed pixel format with it.
                wglMakeCurrent(nullptr, nullptr);
            }
            wglDeleteContext(gl);
        }
    }
    ReleaseDC(dummy, dc);
    DestroyWindow(dummy);
    return ext;
}

const WglExtensions& wgl_extensions() {
    // Loaded once per module; a failed load is kept too, so later opens see the same null entry
    // points.
    static const WglExtensions ext = load_wgl_extensions();
    return ext;
}

int key_index(WPARAM vk, LPARAM lp) {
    // Bit 24 of a key message's lParam marks an extended key.
    const bool extended = (lp & (1 << 24)) != 0;
    switch (vk) {
        case VK_TAB:
            return kKeyTab;
        case VK_LEFT:
            return kKeyLeft;
        case VK_RIGHT:
            return kKeyRight;
        case VK_UP:
            return kKeyUp;
        case VK_DOWN:
            return kKeyDown;
        case VK_PRIOR:
            return kKeyPageUp;
        case VK_NEXT:
            return kKeyPageDown;
        case VK_HOME:
            return kKeyHome;
        case VK_END:
            return kKeyEnd;
        case VK_INSERT:
            return kKeyInsert;
        case VK_DELETE:
            return kKeyDelete;
        case VK_BACK:
            return kKeyBackspace;
        case VK_SPACE:
            return kKeySpace;
        case VK_RETURN:
            // The keypad's Enter is the extended one.
            return extended ? kKeyKeypadEnter : kKeyEnter;
        case VK_ESCAPE:
            return kKeyEscape;
        case 'A':
            return kKeyA;
        case 'C':
            return kKeyC;
        case 'V':
            return kKeyV;
        case 'X':
            return kKeyX;
        case 'Y':
            return kKeyY;
        case 'Z':
            return kKeyZ;
        default:
            // 0 means the key has no toolkit index; the caller skips such keys.
            return 0;
    }
}

// The system cursor for a toolkit shape, as an integer resource (MAKEINTRESOURCE's pointer).
LPCWSTR cursor_resource(ImGuiMouseCursor cursor) {
    // Converts the system cursor constants to the wide-string pointer type LoadCursorW takes.
    const auto id = [](LPSTR resource) { return reinterpret_cast<LPCWSTR>(resource); };
    switch (cursor) {
        case ImGuiMouseCursor_TextInput:
            return id(IDC_IBEAM);
        case ImGuiMouseCursor_ResizeAll:
            return id(IDC_SIZEALL);
        case ImGuiMouseCursor_ResizeNS:
            return id(IDC_SIZENS);
        case ImGuiMouseCursor_ResizeEW:
            return id(IDC_SIZEWE);
        case ImGuiMouseCursor_ResizeNESW:
            return id(IDC_SIZENESW);
        case ImGuiMouseCursor_ResizeNWSE:
            return id(IDC_SIZENWSE);
        case ImGuiMouseCursor_Hand:
            return id(IDC_HAND);
        case ImGuiMouseCursor_NotAllowed:
            return id(IDC_NO);
        default:
            // The arrow also covers ImGuiMouseCursor_Arrow and any shape not listed;
            // ImGuiMouseCursor_None never gets here, because set_cursor_now handles it first.
            return id(IDC_ARROW);
    }
}

std::string utf8_of(const wchar_t* text, std::size_t length) {
    // WideCharToMultiByte fails on a zero length, so empty input returns early.
    if (length == 0) return {};
    // The first call only measures the UTF-8 size; the second fills a string of exactly that size.
    // A failed measure (0) yields an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                            nullptr);
    return out;
}

std::wstring utf16_of(const char* text) {
    // A length of -1 converts up to and including the terminator, so n counts it: "hé" gives n =
    // 3.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // n is 0 on failure and 1 for an empty string; both give an empty result.
    if (n <= 1) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    // Drops the terminator the conversion wrote, so "hé" ends with 2 units.
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

}  // namespace

// State of one editor window, shared by window_proc, the message handler, the clipboard callbacks
// and the platform functions below. width and height are in pixels; context stays null until
// attach_context; ole is true only when OleInitialize succeeded and so must be paired; drop_target
// lives here so that it outlasts its registration; cursor is the shape last asked for;
// tracking_leave says a leave notice is armed; buttons_down counts the pressed mouse buttons that
// hold the capture.
struct NativeWindow {
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HGLRC gl = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::function<void()> tick;
    Context* context = nullptr;
    bool ole = false;
    bool drop_registered = false;
    RefusingDropTarget drop_target;
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
    bool tracking_leave = false;
    int buttons_down = 0;
    // Modifier keys seen in this window's own key messages, beside the system's key state.
    bool shift_key = false, ctrl_key = false, alt_key = false, super_key = false;
    // The first half of a character outside the Basic Multilingual Plane.
    wchar_t high_surrogate = 0;
    // Text the toolkit last read from the clipboard, kept until its next read.
    std::string clipboard;

    void destroy();
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void modifiers(WPARAM mouse_keys, bool from_mouse);
    void pointer(int x, int y);
    void button(int index, bool down);
    void set_cursor_now() const;
};

namespace {

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE comes before most of a window's other messages; earlier ones find no pointer and
    // go to DefWindowProcW.
    if (msg == WM_NCCREATE) {
        auto* owner =
            static_cast<NativeWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams);
        // hwnd is set here so that the check below passes for messages sent while CreateWindowExW
        // is still running.
        if (owner != nullptr) owner->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* w = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The hwnd match skips windows whose stored pointer is null (the dummy, or a window after
    // destroy) and any pointer not bound to this window.
    if (w != nullptr && w->hwnd == hwnd) return w->handle(msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

const char* get_clipboard(void* user) {
    NativeWindow& w = *static_cast<NativeWindow*>(user);
    // The buffer is reset on every read, so a failed read returns an empty string rather than the
    // previous text.
    w.clipboard.clear();
    if (!OpenClipboard(w.hwnd)) return w.clipboard.c_str();
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            // GlobalSize may exceed the text, and the text may lack a terminator within it, so
            // wcsnlen stops at the first null or at the block's end.
            const std::size_t units = GlobalSize(data) / sizeof(wchar_t);
            w.clipboard = utf8_of(text, wcsnlen(text, units));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return w.clipboard.c_str();
}

void set_clipboard(void* user, const char* text) {
    NativeWindow& w = *static_cast<NativeWindow*>(user);
    // A null text is copied as an empty string.
    const std::wstring wide = utf16_of(text != nullptr ? text : "");
    if (!OpenClipboard(w.hwnd)) return;
    EmptyClipboard();
    // The size includes the terminating null, which CF_UNICODETEXT requires: "ab" takes 6 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(data)) {
            std::memcpy(p, wide.c_str(), bytes);
            GlobalUnlock(data);
            // After a successful SetClipboardData the system owns the memory; it is freed here
            // only when the handover fails.
            if (SetClipboardData(CF_UNICODETEXT, data) == nullptr) GlobalFree(data);
        } else {
            GlobalFree(data);
        }
    }
    CloseClipboard();
}

}  // namespace

void NativeWindow::modifiers(WPARAM mouse_keys, bool from_mouse) {
    // The high bit of GetKeyState is the key's state as of the message being handled.
    const auto held = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    // Each modifier is on if this window saw its key go down, if the system reports it held, or,
    // for mouse messages, if the message's own MK_ flags say so.
    bool shift = shift_key || held(VK_SHIFT);
    bool ctrl = ctrl_key || held(VK_CONTROL);
    if (from_mouse) {
        shift = shift || (mouse_keys & MK_SHIFT) != 0;
        ctrl = ctrl || (mouse_keys & MK_CONTROL) != 0;
    }
    // Alt and the Windows keys have no MK_ flags, so they come only from key messages and the
    // system's key state.
    context->input().modifiers(shift, ctrl, alt_key || held(VK_MENU),
                               super_key || held(VK_LWIN) || held(VK_RWIN));
}

void NativeWindow::pointer(int x, int y) {
    // Pixels become toolkit points: x = 300 at 1.5 pixels per point is reported as 200.
    const float ppp = context->pixels_per_point();
    context->input().pointer_moved(
        ImVec2(static_cast<float>(x) / ppp, static_cast<float>(y) / ppp));
}

void NativeWindow::button(int index, bool down) {
    // The message's time on the system's millisecond clock, as X11 events carry theirs.
    context->input().button(index, down, static_cast<std::uint32_t>(GetMessageTime()));
    // The window keeps the pointer while any button is down, as X11 grabs it on a press.
    if (down) {
        // Only the first press takes the capture, so a second button pressed meanwhile does not
        // call SetCapture again.
        if (buttons_down++ == 0) SetCapture(hwnd);
        // Left, right and middle (0 to 2) give the window keyboard focus; the two extra buttons (3
        // and 4) do not.
        if (index <= 2) {
            SetFocus(hwnd);
            context->input().focus(true);
        }
    } else if (buttons_down > 0 && --buttons_down == 0) {
        // The guard keeps the count from going below zero when a release arrives without its
        // press, such as after WM_CAPTURECHANGED reset it.
        ReleaseCapture();
    }
}

void NativeWindow::set_cursor_now() const {
    // ImGuiMouseCursor_None hides the pointer instead of loading a shape.
    if (cursor == ImGuiMouseCursor_None)
        SetCursor(nullptr);
    else
        SetCursor(LoadCursorW(nullptr, cursor_resource(cursor)));
}

LRESULT NativeWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
    // These messages are answered even before a Context is attached; the input messages in the
    // second switch need one.
    switch (msg) {
        case WM_TIMER:
            // Other timer ids fall through to the default handling.
            if (wp == kFrameTimer) {
                if (tick) tick();
                return 0;
            }
            break;
        case WM_PAINT: {
            // Frames come from the timer; the update region is only acknowledged.
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Returning nonzero claims the erase, so the system does not fill the client area
            // between GL frames.
            return 1;
        case WM_SIZE:
            // A minimized window reports 0 by 0; the last real size is kept instead.
            if (wp != SIZE_MINIMIZED) {
                width = LOWORD(lp);
                height = HIWORD(lp);
            }
            return 0;
        case WM_GETDLGCODE:
            // Hosts that run dialog navigation still give the editor its keys and text.
            return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
        case WM_SETCURSOR:
            // Only the client area gets the toolkit's cursor; borders and other hit-test areas
            // keep the default handling.
            if (LOWORD(lp) == HTCLIENT) {
                set_cursor_now();
                return TRUE;
            }
            break;
        default:
            break;
    }
    if (context == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    InputQueue& in = context->input();
    switch (msg) {
        case WM_MOUSEMOVE:
            // TrackMouseEvent delivers one WM_MOUSELEAVE and must be armed again afterwards, which
            // is why the flag is cleared when the leave arrives.
            if (!tracking_leave) {
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
                tracking_leave = TrackMouseEvent(&track) != 0;
            }
            pointer(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            modifiers(wp, true);
            return 0;
        case WM_MOUSELEAVE:
            tracking_leave = false;
            // While a button holds the capture, the pointer leaving the window is not reported,
            // since its moves keep arriving.
            if (buttons_down == 0) in.pointer_left();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP: {
            pointer(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            // Wheel and button messages carry the MK_ flags in the low word of wParam;
            // GET_KEYSTATE_WPARAM extracts them.
            modifiers(GET_KEYSTATE_WPARAM(wp), true);
            const bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN ||
                              msg == WM_MBUTTONDOWN || msg == WM_XBUTTONDOWN;
            // Indices: 0 left, 1 right, 2 middle, 3 first extra button, 4 second extra button.
            int index = 0;
            if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) index = 1;
            if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP) index = 2;
            if (msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP)
                index = GET_XBUTTON_WPARAM(wp) == XBUTTON2 ? 4 : 3;
            button(index, down);
            // X-button messages are answered with TRUE, as the system asks of windows that handle
            // them.
            return msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP ? TRUE : 0;
        }
        case WM_CAPTURECHANGED:
            // lParam names the window gaining the capture; when another window takes it, the press
            // count is reset so the next press captures again.
            if (reinterpret_cast<HWND>(lp) != hwnd) buttons_down = 0;
            return 0;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // Wheel messages carry screen coordinates and whole notches of 120.
            POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ScreenToClient(hwnd, &at);
            pointer(at.x, at.y);
            modifiers(GET_KEYSTATE_WPARAM(wp), true);
            // A delta of 240 is 2 notches and -120 is -1; smaller deltas from fine-grained wheels
            // give fractions.
            const float notches =
                static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / static_cast<float>(WHEEL_DELTA);
            // Up is away from the user; a tilt to the right scrolls the content to the left.
            if (msg == WM_MOUSEWHEEL)
                in.wheel(0.0f, notches);
            else
                in.wheel(-notches, 0.0f);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            // Modifier flags are updated before modifiers() is called, so the key's own press or
            // release is already reflected.
            const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
            switch (wp) {
                case VK_SHIFT:
                case VK_LSHIFT:
                case VK_RSHIFT:
                    shift_key = down;
                    break;
                case VK_CONTROL:
                case VK_LCONTROL:
                case VK_RCONTROL:
                    ctrl_key = down;
                    break;
                case VK_MENU:
                case VK_LMENU:
                case VK_RMENU:
                    alt_key = down;
                    break;
                case VK_LWIN:
                case VK_RWIN:
                    super_key = down;
                    break;
                default:
                    break;
            }
            modifiers(0, false);
            if (const int k = key_index(wp, lp)) in.key(k, down);
            // System keys (with Alt) still reach the host's menus and shortcuts.
            if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) break;
            return 0;
        }
        case WM_CHAR: {
            const auto unit = static_cast<wchar_t>(wp);
            // A high surrogate is held until its low half arrives in the next WM_CHAR.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                high_surrogate = unit;
                return 0;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Joins the pair: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
                // low half with no high half before it is dropped.
                if (high_surrogate != 0)
                    in.character(0x10000 +
                                 ((static_cast<unsigned>(high_surrogate) - 0xD800) << 10) +
                                 (static_cast<unsigned>(unit) - 0xDC00));
                high_surrogate = 0;
                return 0;
            }
            // A high half followed by anything but a low half is discarded.
            high_surrogate = 0;
            in.character(unit);
            return 0;
        }
        case WM_UNICHAR:
            // UNICODE_NOCHAR asks whether the window takes WM_UNICHAR; TRUE says yes, and later
            // messages carry whole UTF-32 code points.
            if (wp == UNICODE_NOCHAR) return TRUE;
            in.character(static_cast<unsigned>(wp));
            return 0;
        case WM_SETFOCUS:
            in.focus(true);
            return 0;
        case WM_KILLFOCUS:
            // Key releases after the focus leaves go to another window, so the flags are cleared
            // here rather than left stuck on.
            shift_key = ctrl_key = alt_key = super_key = false;
            high_surrogate = 0;
            in.focus(false);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void NativeWindow::destroy() {
    if (hwnd != nullptr) {
        // The timer is stopped first so that no tick runs during teardown.
        KillTimer(hwnd, kFrameTimer);
        // The drop target is revoked while the window still exists, and only if it was registered.
        if (drop_registered) RevokeDragDrop(hwnd);
    }
    if (gl != nullptr) {
        // A context must be unbound before deletion if it is current on this thread.
        if (wglGetCurrentContext() == gl) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(gl);
    }
    // Each step checks its own member, so a window whose opening stopped halfway is torn down
    // through the same path.
    if (dc != nullptr) ReleaseDC(hwnd, dc);
    if (hwnd != nullptr) {
        // Messages still queued for the window find no editor behind it.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    // Runs last and only when OleInitialize succeeded, pairing it on this thread.
    if (ole) OleUninitialize();
}

void NativeWindowDeleter::operator()(NativeWindow* w) const {
    // destroy runs before the object is freed, so teardown still sees every member.
    w->destroy();
    delete w;
}

NativeWindowPtr open_native_window(std::uintptr_t parent, WindowSize pixels,
                                   std::function<void()> tick, const char** error) {
    NativeWindowPtr n(new NativeWindow);
    // reset() runs the deleter, and so destroy, on whatever was built so far; the returned nullptr
    // becomes an empty NativeWindowPtr.
    const auto fail = [&](const char* text) {
        n.reset();
        *error = text;
        return nullptr;
    };
    n->width = pixels.width;
    n->height = pixels.height;
    n->tick = std::move(tick);

    set_dpi_awareness();
    // S_FALSE (already initialised on this thread) also needs its uninitialise.
    const HRESULT ole = OleInitialize(nullptr);
    // SUCCEEDED covers both S_OK and S_FALSE, so either is paired by OleUninitialize in destroy.
    n->ole = SUCCEEDED(ole);

    const WindowClass& wc = window_class();
    if (!wc.ok()) return fail("Cannot register the editor's window class");
    const HWND host = reinterpret_cast<HWND>(parent);
    if (host == nullptr || !IsWindow(host))
        return fail("The host window cannot hold the editor window");
    // The extensions are loaded here, before the real window exists, through the dummy window.
    const WglExtensions& wgl = wgl_extensions();
    if (wgl.choose_pixel_format == nullptr || wgl.create_context == nullptr)
        return fail("OpenGL 3.2 core contexts are not available");

    // n.get() becomes lpCreateParams, which window_proc stores at WM_NCCREATE before
    // CreateWindowExW returns.
    const HWND hwnd = CreateWindowExW(0, wc.name(), L"",
                                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                                      0, static_cast<int>(n->width), static_cast<int>(n->height),
                                      host, nullptr, wc.module(), n.get());
    n->hwnd = hwnd;
    if (hwnd == nullptr) return fail("The host window cannot hold the editor window");
    // Thanks to CS_OWNDC this DC stays valid until destroy releases it.
    n->dc = GetDC(n->hwnd);

    const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB,
                              TRUE,
                              WGL_SUPPORT_OPENGL_ARB,
                              TRUE,
                              WGL_DOUBLE_BUFFER_ARB,
                              TRUE,
                              WGL_ACCELERATION_ARB,
                              WGL_FULL_ACCELERATION_ARB,
                              WGL_PIXEL_TYPE_ARB,
                              WGL_TYPE_RGBA_ARB,
                              WGL_RED_BITS_ARB,
                              8,
                              WGL_GREEN_BITS_ARB,
                              8,
                              WGL_BLUE_BITS_ARB,
                              8,
                              WGL_ALPHA_BITS_ARB,
                              8,
                              WGL_DEPTH_BITS_ARB,
                              24,
                              WGL_STENCIL_BITS_ARB,
                              8,
                              WGL_SAMPLE_BUFFERS_ARB,
                              0,
                              WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB,
                              TRUE,
                              0};
    int formats[64] = {};
    UINT count = 0;
    // Asks for at most 64 matching formats, best first; a call that fails or finds none ends the
    // opening.
    if (!wgl.choose_pixel_format(n->dc, attributes, nullptr, 64, formats, &count) || count == 0)
        return fail("No OpenGL pixel format with RGBA8, depth 24, stencil 8");
    // Sample buffers are matched as a minimum: the first format without samples is taken.
    int format = 0;
    for (UINT i = 0; i < count && i < 64 && format == 0; ++i) {
        const int query = WGL_SAMPLES_ARB;
        int samples = 0;
        // Without the attribute query the first returned format is taken as it is.
        if (wgl.pixel_format_attribute == nullptr ||
            (wgl.pixel_format_attribute(n->dc, formats[i], 0, 1, &query, &samples) && samples == 0))
            format = formats[i];
    }
    if (format == 0) return fail("No OpenGL pixel format with RGBA8, depth 24, stencil 8");
    PIXELFORMATDESCRIPTOR pfd{};
    // SetPixelFormat takes a descriptor; this fills it from the chosen format.
    DescribePixelFormat(n->dc, format, sizeof pfd, &pfd);
    if (!SetPixelFormat(n->dc, format, &pfd))
        return fail("No OpenGL pixel format with RGBA8, depth 24, stencil 8");

    const int context_attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                      3,
                                      WGL_CONTEXT_MINOR_VERSION_ARB,
                                      2,
                                      WGL_CONTEXT_PROFILE_MASK_ARB,
                                      WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                      WGL_CONTEXT_FLAGS_ARB,
                                      WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                      0};
    // The context shares no objects with any other context (the null second argument).
    n->gl = wgl.create_context(n->dc, nullptr, context_attributes);
    if (n->gl == nullptr) return fail("Cannot create an OpenGL 3.2 core context");
    if (!wglMakeCurrent(n->dc, n->gl)) return fail("Cannot use the OpenGL context");
    // An interval of 1 waits for one vertical blank per SwapBuffers.
    if (wgl.swap_interval != nullptr) wgl.swap_interval(1);
    // Colours are sRGB values blended as they are; no conversion on write.
    glDisable(GL_FRAMEBUFFER_SRGB);

    // Drag and drop needs OLE on this thread; without it no drop target is registered and destroy
    // skips the revoke.
    if (n->ole) n->drop_registered = SUCCEEDED(RegisterDragDrop(n->hwnd, &n->drop_target));
    // The timer is started last, so the first tick finds a complete window and a current context.
    if (SetTimer(n->hwnd, kFrameTimer, kFramePeriodMs, nullptr) == 0)
        return fail("Cannot start the editor's frame timer");
    return n;
}

void attach_context(NativeWindow& w, Context* context) {
    w.context = context;
    // A null context only detaches the window; its input messages then go to DefWindowProcW.
    if (context == nullptr) return;
    // The toolkit's copy and paste go through the system clipboard as UTF-16 text.
    context->make_current();
    ImGuiIO& io = ImGui::GetIO();
    io.GetClipboardTextFn = get_clipboard;
    io.SetClipboardTextFn = set_clipboard;
    // The callbacks receive this window back as their user pointer.
    io.ClipboardUserData = &w;
}

void make_current(NativeWindow& w) {
    // Binds this window's context on the calling thread, as drawing a frame requires.
    wglMakeCurrent(w.dc, w.gl);
}

void swap_buffers(NativeWindow& w) {
    // Presents the back buffer; with the swap interval of 1 set at opening it waits for the
    // vertical blank.
    SwapBuffers(w.dc);
}

void show_native_window(NativeWindow& w, bool visible) {
    // SW_SHOWNA shows the window without activating it or taking focus from the host.
    ShowWindow(w.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void resize_native_window(NativeWindow& w, WindowSize pixels) {
    // The size is recorded at once instead of waiting for WM_SIZE, which also updates it.
    w.width = pixels.width;
    w.height = pixels.height;
    SetWindowPos(w.hwnd, nullptr, 0, 0, static_cast<int>(pixels.width),
                 static_cast<int>(pixels.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

WindowSize native_window_size(const NativeWindow& w) {
    return {w.width, w.height};
}

int native_window_fd(const NativeWindow&) {
    // -1 says there is no descriptor to wait on; messages reach the window through the host's
    // loop.
    return -1;
}

std::uintptr_t native_window_handle(const NativeWindow& w) {
    // The HWND as an integer, as open_native_window takes its parent.
    return reinterpret_cast<std::uintptr_t>(w.hwnd);
}

// Messages reach the window through the host's own loop.
void pump_native_window(NativeWindow&) {}

void set_native_cursor(NativeWindow& w, ImGuiMouseCursor cursor) {
    // An unchanged shape is not applied again.
    if (cursor == w.cursor) return;
    w.cursor = cursor;
    POINT at{};
    // The shape is applied at once only while the pointer is over this window; otherwise the next
    // WM_SETCURSOR applies it.
    if (GetCursorPos(&at) && WindowFromPoint(at) == w.hwnd) w.set_cursor_now();
}

}  // namespace fw::gui
