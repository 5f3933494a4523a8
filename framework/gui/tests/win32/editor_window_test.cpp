// Runs under wine: the editor window's Win32 side, one message at a time, as the toolkit sees it.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/editor_window.h"
#include "message_loop.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <ole2.h>
#include <windows.h>
// After windows.h.
#include <GL/gl.h>
#include <GL/wglext.h>

namespace fw::gui {
namespace {

constexpr wchar_t kHostClass[] = L"KorvelWindowTestHost";

HWND make_parent() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kHostClass;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    return CreateWindowExW(0, kHostClass, L"Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                           700, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// What the toolkit saw in each frame.
struct Seen {
    int frames = 0;
    std::vector<unsigned> characters;
    float wheel_x = 0.0f, wheel_y = 0.0f;
    ImVec2 pointer{};
    bool keys[32] = {};
    bool shift = false, ctrl = false;
    bool left_down = false;
    int double_clicks = 0;
    ImGuiMouseCursor ask_cursor = ImGuiMouseCursor_Arrow;
    const char* copy = nullptr;
    std::string pasted;
    bool paste = false;
};

// The system's own pointer sits far from the test's windows, so that only the messages the
// tests post move the toolkit's pointer.
HWND make_parent_away_from_the_pointer() {
    SetCursorPos(1599, 999);
    return make_parent();
}

struct Fixture {
    HWND parent = make_parent_away_from_the_pointer();
    std::shared_ptr<EditorWindowState> state = std::make_shared<EditorWindowState>(400, 300);
    Seen seen;
    EditorWindow window{state, nullptr, [this](Context&) {
                            ImGuiIO& io = ImGui::GetIO();
                            ++seen.frames;
                            for (ImWchar c : io.InputQueueCharacters) seen.characters.push_back(c);
                            seen.wheel_x += io.MouseWheelH;
                            seen.wheel_y += io.MouseWheel;
                            seen.pointer = io.MousePos;
                            for (int k = 0; k < 32; ++k) seen.keys[k] = io.KeysDown[k];
                            seen.shift = io.KeyShift;
                            seen.ctrl = io.KeyCtrl;
                            seen.left_down = io.MouseDown[0];
                            if (io.MouseDoubleClicked[0]) ++seen.double_clicks;
                            ImGui::SetMouseCursor(seen.ask_cursor);
                            if (seen.copy != nullptr) ImGui::SetClipboardText(seen.copy);
                            seen.copy = nullptr;
                            if (seen.paste) seen.pasted = ImGui::GetClipboardText();
                            seen.paste = false;
                        }};

    ~Fixture() {
        window.close();
        DestroyWindow(parent);
    }
    HWND child() const { return reinterpret_cast<HWND>(window.native_window()); }
    void post(UINT msg, WPARAM wp, LPARAM lp) { PostMessageW(child(), msg, wp, lp); }
    // Dispatches messages, as the host's loop would, until the timer has drawn `n` frames.
    void frames(int n) {
        const int target = seen.frames + n;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        testing::dispatch_messages_until([&] { return seen.frames >= target; }, give_up);
    }
};

TEST(Win32Window, IsAChildOfTheHostWithItsOwnClassAndFrameTimer) {
    Fixture a;
    ASSERT_TRUE(a.window.open(reinterpret_cast<std::uintptr_t>(a.parent)));
    Fixture b;
    ASSERT_TRUE(b.window.open(reinterpret_cast<std::uintptr_t>(b.parent)));
    wchar_t name[128] = {};
    GetClassNameW(a.child(), name, 128);
    EXPECT_EQ(std::wstring(name).rfind(L"KorvelEditorWindow-", 0), 0u) << name;
    // One class for the module, registered once.
    EXPECT_EQ(GetClassLongPtrW(a.child(), GCW_ATOM), GetClassLongPtrW(b.child(), GCW_ATOM));
    a.frames(2);
    EXPECT_GE(a.seen.frames, 2);
    // The frames come from the window's timer 4242: without it, none follow.
    ASSERT_TRUE(KillTimer(a.child(), 4242));
    const int drawn = a.seen.frames;
    b.frames(10);
    EXPECT_EQ(a.seen.frames, drawn);
}

TEST(Win32Window, ThePixelFormatAndContextAreTheOnesAskedFor) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    f.frames(1);
    // The editor's context is still current on this thread after its frame.
    const HDC dc = wglGetCurrentDC();
    ASSERT_EQ(WindowFromDC(dc), f.child());
    PIXELFORMATDESCRIPTOR pfd{};
    ASSERT_NE(DescribePixelFormat(dc, GetPixelFormat(dc), sizeof pfd, &pfd), 0);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(pfd.cRedBits, 8);
    EXPECT_EQ(pfd.cGreenBits, 8);
    EXPECT_EQ(pfd.cBlueBits, 8);
    EXPECT_EQ(pfd.cAlphaBits, 8);
    EXPECT_EQ(pfd.cDepthBits, 24);
    EXPECT_EQ(pfd.cStencilBits, 8);
    EXPECT_NE(pfd.dwFlags & PFD_DOUBLEBUFFER, 0u);
    EXPECT_NE(pfd.dwFlags & PFD_DRAW_TO_WINDOW, 0u);
    const auto attribute = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglGetPixelFormatAttribivARB")));
    ASSERT_NE(attribute, nullptr);
    const int names[] = {WGL_SAMPLES_ARB, WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB, WGL_ACCELERATION_ARB};
    int values[3] = {-1, -1, -1};
    ASSERT_TRUE(attribute(dc, GetPixelFormat(dc), 0, 3, names, values));
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], TRUE);
    EXPECT_EQ(values[2], WGL_FULL_ACCELERATION_ARB);
    // A core profile of at least 3.2.
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(0x821B, &major);    // GL_MAJOR_VERSION
    glGetIntegerv(0x821C, &minor);    // GL_MINOR_VERSION
    glGetIntegerv(0x9126, &profile);  // GL_CONTEXT_PROFILE_MASK
    EXPECT_GE(major * 10 + minor, 32);
    EXPECT_NE(profile & 0x1, 0);  // GL_CONTEXT_CORE_PROFILE_BIT
    const auto interval = reinterpret_cast<PFNWGLGETSWAPINTERVALEXTPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglGetSwapIntervalEXT")));
    if (interval != nullptr) {
        EXPECT_EQ(interval(), 1);
    }
}

TEST(Win32Window, PointerButtonsAndWheelReachTheToolkitInPoints) {
    Fixture f;
    f.window.set_scale(2.0);
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    RECT client{};
    GetClientRect(f.child(), &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    // The opening's first frame takes the keyboard away, and the modifiers with it.
    f.frames(1);
    f.post(WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(100, 60));
    f.frames(1);
    EXPECT_FLOAT_EQ(f.seen.pointer.x, 50.0f);
    EXPECT_FLOAT_EQ(f.seen.pointer.y, 30.0f);
    EXPECT_TRUE(f.seen.shift);
    f.post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 60));
    f.frames(1);
    EXPECT_TRUE(f.seen.left_down);
    EXPECT_EQ(GetCapture(), f.child());
    EXPECT_EQ(GetFocus(), f.child());
    f.post(WM_LBUTTONUP, 0, MAKELPARAM(100, 60));
    f.frames(2);
    EXPECT_FALSE(f.seen.left_down);
    EXPECT_EQ(GetCapture(), nullptr);

    // Wheel messages count notches of 120 and carry screen coordinates.
    POINT screen{40, 20};
    ClientToScreen(f.child(), &screen);
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    f.post(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), at);
    f.post(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), at);
    f.post(WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), at);
    f.frames(2);
    EXPECT_FLOAT_EQ(f.seen.wheel_y, 1.0f);
    EXPECT_FLOAT_EQ(f.seen.wheel_x, -1.0f);
    EXPECT_FLOAT_EQ(f.seen.pointer.x, 20.0f);
    EXPECT_FLOAT_EQ(f.seen.pointer.y, 10.0f);
}

// Two clicks are a double click by their messages' own times, however the frames fall.
TEST(Win32Window, DoubleClicksCountByTheMessagesOwnTimes) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    f.frames(1);
    const auto click = [&] {
        f.post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
        f.post(WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
    };
    // Both clicks wait for one late frame: still a double click.
    click();
    click();
    f.frames(5);
    EXPECT_EQ(f.seen.double_clicks, 1);
    // Clicks far apart in time reach consecutive frames all the same: not one.
    Sleep(800);
    f.frames(1);
    click();
    Sleep(800);
    click();
    f.frames(5);
    EXPECT_EQ(f.seen.double_clicks, 1);
}

TEST(Win32Window, KeysMapAsOnX11) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    SetFocus(f.child());
    struct Case {
        WPARAM vk;
        bool extended;
        int key;
    };
    const Case cases[] = {
        {VK_TAB, false, kKeyTab},
        {VK_LEFT, true, kKeyLeft},
        {VK_RIGHT, true, kKeyRight},
        {VK_UP, true, kKeyUp},
        {VK_DOWN, true, kKeyDown},
        {VK_PRIOR, true, kKeyPageUp},
        {VK_NEXT, true, kKeyPageDown},
        {VK_HOME, true, kKeyHome},
        {VK_END, true, kKeyEnd},
        {VK_INSERT, true, kKeyInsert},
        {VK_DELETE, true, kKeyDelete},
        {VK_BACK, false, kKeyBackspace},
        {VK_SPACE, false, kKeySpace},
        {VK_RETURN, false, kKeyEnter},
        {VK_RETURN, true, kKeyKeypadEnter},
        {VK_ESCAPE, false, kKeyEscape},
        {'A', false, kKeyA},
        {'C', false, kKeyC},
        {'V', false, kKeyV},
        {'X', false, kKeyX},
        {'Y', false, kKeyY},
        {'Z', false, kKeyZ},
    };
    for (const Case& c : cases) {
        const LPARAM lp = 1 | (c.extended ? LPARAM{1} << 24 : 0);
        f.post(WM_KEYDOWN, c.vk, lp);
        f.frames(1);
        for (int k = 1; k < 32; ++k)
            EXPECT_EQ(f.seen.keys[k], k == c.key) << "vk " << c.vk << " key " << k;
        f.post(WM_KEYUP, c.vk, lp | (LPARAM{3} << 30));
        f.frames(1);
        EXPECT_FALSE(f.seen.keys[c.key]) << "vk " << c.vk;
    }
    // Control from its own key message.
    f.post(WM_KEYDOWN, VK_CONTROL, 1);
    f.frames(2);
    EXPECT_TRUE(f.seen.ctrl);
    f.post(WM_KEYUP, VK_CONTROL, 1 | (LPARAM{3} << 30));
    f.frames(2);
    EXPECT_FALSE(f.seen.ctrl);
}

TEST(Win32Window, CharactersJoinTheirSurrogatePairs) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    SetFocus(f.child());
    // "é€", U+1F600 as a pair, a stray low half, a control character, "a".
    for (const wchar_t unit :
         {L'\u00E9', L'\u20AC', wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xDE00), L'\b', L'a'})
        f.post(WM_CHAR, unit, 1);
    f.frames(3);
    // The toolkit holds 16-bit characters: the joined pair becomes one replacement character.
    EXPECT_EQ(f.seen.characters, (std::vector<unsigned>{0xE9, 0x20AC, 0xFFFD, 'a'}));
}

TEST(Win32Window, FocusFollowsTheWindowsKeyboardFocus) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    f.frames(1);
    EXPECT_FALSE(f.window.context()->input().focused());
    SetFocus(f.child());
    f.frames(1);
    EXPECT_TRUE(f.window.context()->input().focused());
    SetFocus(f.parent);
    f.frames(1);
    EXPECT_FALSE(f.window.context()->input().focused());
}

TEST(Win32Window, ThePointerTakesTheToolkitsCursorShape) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    struct Case {
        ImGuiMouseCursor shape;
        LPCWSTR system;
    };
    const auto id = [](LPSTR resource) { return reinterpret_cast<LPCWSTR>(resource); };
    const Case cases[] = {{ImGuiMouseCursor_Hand, id(IDC_HAND)},
                          {ImGuiMouseCursor_ResizeNWSE, id(IDC_SIZENWSE)},
                          {ImGuiMouseCursor_TextInput, id(IDC_IBEAM)},
                          {ImGuiMouseCursor_Arrow, id(IDC_ARROW)}};
    for (const Case& c : cases) {
        f.seen.ask_cursor = c.shape;
        f.frames(2);
        EXPECT_TRUE(SendMessageW(f.child(), WM_SETCURSOR, reinterpret_cast<WPARAM>(f.child()),
                                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.system)) << c.shape;
    }
}

TEST(Win32Window, CopyAndPasteGoThroughTheSystemClipboardAsUtf16) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    f.seen.copy =
        "Gr\xC3\xB6\xC3\x9F"
        "e 1.5 \xE2\x82\xAC";
    f.frames(2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(data))),
              L"Gr\u00F6\u00DFe 1.5 \u20AC");
    GlobalUnlock(data);

    const std::wstring text = L"\u0394 -3 dB";
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(mem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(mem);
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
    f.seen.paste = true;
    f.frames(2);
    EXPECT_EQ(f.seen.pasted, "\xCE\x94 -3 dB");
}

// What wine can show of DPI awareness and OLE: opening accepts an awareness set already (wine 8
// starts every process per-monitor aware and refuses V2 with an invalid parameter, so this does
// not tell whether the window set it), the window holds a drop target while open, and closing
// leaves the thread's OLE state as it was.
TEST(Win32Window, OpeningSetsDpiAwarenessAndHoldsADropTargetUntilClosed) {
    Fixture f;
    ASSERT_TRUE(f.window.open(reinterpret_cast<std::uintptr_t>(f.parent)));
    // Per-monitor aware and set: another attempt is refused as the host's own would be.
    SetLastError(0);
    EXPECT_FALSE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);

    // OLE is initialised on the thread (single-threaded), and the window has its drop target.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    class Target final : public IDropTarget {
      public:
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
            *out = this;
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override {
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override {
            return S_OK;
        }
    } other;
    EXPECT_EQ(RegisterDragDrop(f.child(), &other), DRAGDROP_E_ALREADYREGISTERED);

    // A second editor window while the first is open: both hold their targets.
    Fixture g;
    ASSERT_TRUE(g.window.open(reinterpret_cast<std::uintptr_t>(g.parent)));
    EXPECT_EQ(RegisterDragDrop(g.child(), &other), DRAGDROP_E_ALREADYREGISTERED);
    g.window.close();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

    // Closed: OLE is uninitialised again, so the thread may join another apartment.
    f.window.close();
    const HRESULT mta = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(mta, S_OK);
    if (SUCCEEDED(mta)) CoUninitialize();
    // And a window of the test's own can take a drop target that nothing else holds.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    EXPECT_EQ(RegisterDragDrop(f.parent, &other), S_OK);
    EXPECT_EQ(RevokeDragDrop(f.parent), S_OK);
    OleUninitialize();
}

}  // namespace
}  // namespace fw::gui
