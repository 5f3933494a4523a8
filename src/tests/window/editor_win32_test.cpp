// korvel.clap's editor under wine, in a Win32 child window of a window this test makes, loaded
// and driven by a small host of the test's own. A GL child window's image never reaches the X
// screen under wine, so frames are read from the back buffer as the plug-in swaps it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clap_abi/clap.h"
#include "message_loop.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GL/gl.h>

namespace {

using namespace std::chrono_literals;

// Far beyond any wait on a loaded machine; reaching it fails the test instead of hanging it.
constexpr auto kPatience = 20s;

// One frame read back with glReadPixels; GL stores rows bottom-up, so at() flips y to give the
// window's top-left origin.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // bottom row first, as GL reads them
    std::array<int, 3> at(std::uint32_t x, std::uint32_t y) const {
        // For height 760, y = 0 reads stored row 759, the window's top row; 4 is the RGBA bytes
        // per pixel.
        const std::size_t i = (std::size_t{height - 1 - y} * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// Every frame the plug-in draws ends in its call of SwapBuffers, which the test puts itself in
// front of in the plug-in's import table: the frame is counted per window and, when asked, its
// back buffer read before it is shown.
struct Frames {
    // Swaps counted per window, keyed by the HWND behind the swap's DC, so two editors in one
    // process are counted apart.
    std::map<HWND, int> count;
    // A test sets this and waits for it to fall; the next swap clears it after filling last.
    bool read_next = false;
    Pixels last;
};
Frames g_frames;
// The SwapBuffers the import slot held before patching; counting_swap forwards every frame to it,
// so it must be set before the plug-in draws.
BOOL(WINAPI* g_real_swap)(HDC) = nullptr;

BOOL WINAPI counting_swap(HDC dc) {
    // Maps the DC back to the plug-in's child window, the same key Editor::frames looks up.
    const HWND hwnd = WindowFromDC(dc);
    ++g_frames.count[hwnd];
    if (g_frames.read_next) {
        RECT r{};
        GetClientRect(hwnd, &r);
        Pixels& px = g_frames.last;
        // The client rect's origin is 0,0, so right and bottom are the width and height.
        px.width = static_cast<std::uint32_t>(r.right);
        px.height = static_cast<std::uint32_t>(r.bottom);
        px.rgba.assign(std::size_t{px.width} * px.height * 4, 0);
        // Rows packed with no padding, so the width × height × 4 buffer holds the whole read.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Read before the real swap: once the frame is shown, the back buffer's contents are no
        // longer defined.
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, r.right, r.bottom, GL_RGBA, GL_UNSIGNED_BYTE, px.rgba.data());
        g_frames.read_next = false;
    }
    // Every frame still reaches the screen, counted or read.
    return g_real_swap(dc);
}

// Points the module's imported `dll!name` at `replacement`; the previous target, or nullptr.
void* patch_import(HMODULE module, const char* dll, const char* name, void* replacement) {
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module with no import directory has nothing to patch.
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        // DLL names compare without case, so "gdi32.dll" matches however the module recorded it.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
        // OriginalFirstThunk lists the import names and FirstThunk the bound addresses, entry for
        // entry, so the loop below advances both together.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) != 0) continue;
            DWORD old = 0;
            // Import slots may lie in read-only pages, so the slot is made writable for the one
            // write and its old protection restored after.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return previous;
        }
    }
    // Reached when the DLL or the name is not imported, which SetUpTestSuite turns into a failure.
    return nullptr;
}

// Dispatches messages as a host's loop does until the condition holds; false after kPatience.
bool run_until(const std::function<bool()>& done) {
    return fw::gui::testing::dispatch_messages_until(done,
                                                     std::chrono::steady_clock::now() + kPatience);
}

// Dispatches messages for the whole span; the condition is only the clock, so the result is not
// needed.
void run_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    run_until([&] { return std::chrono::steady_clock::now() >= end; });
}

// Hash of the id's bytes, h = h × 31 + byte, top bit cleared; e.g. "ab" gives 97 × 31 + 98 = 3105.
// The tests compare it with the param_ids the plug-in reports, so it has to produce the same
// numbers.
clap_id param_id(const std::string& text) {
    std::uint32_t h = 0;
    for (unsigned char byte : text) h = h * 31u + byte;
    return h & 0x7fffffffu;
}

// Each of the three channels may differ by up to tolerance, 3 by default, to allow for blending
// and rounding.
bool close_to(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 3) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

std::string show(std::array<int, 3> c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// The host side: the extensions the plug-in asks for, with what it called counted.
struct Host {
    // Counted by request_flush in params below; the tests check it grows after a drag.
    int flush_requests = 0;
    // Counted by register_timer; the tests expect it to stay 0, the editor driving itself from the
    // message loop.
    int timers_registered = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resize_requests;
    // Captured when the Host is built, on the test's thread, which is the thread is_main_thread
    // answers true for.
    DWORD main_thread = GetCurrentThreadId();

    // In clap_host_gui order: resize hints changed, request_resize (recorded and granted),
    // request_show, request_hide, closed.
    clap_host_gui_t gui{[](const clap_host_t*) {},
                        [](const clap_host_t* h, std::uint32_t w, std::uint32_t hh) {
                            self(h).resize_requests.emplace_back(w, hh);
                            return true;
                        },
                        [](const clap_host_t*) { return true; },
                        [](const clap_host_t*) { return true; }, [](const clap_host_t*, bool) {}};
    clap_host_params_t params{[](const clap_host_t*, clap_param_rescan_flags) {},
                              [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                              [](const clap_host_t* h) { ++self(h).flush_requests; }};
    // Grants every registration with id 1, counting it.
    clap_host_timer_support_t timer{[](const clap_host_t* h, std::uint32_t, clap_id* id) {
                                        ++self(h).timers_registered;
                                        *id = 1;
                                        return true;
                                    },
                                    [](const clap_host_t*, clap_id) { return true; }};
    // Only the thread that built the Host is the main thread; no thread is ever reported as the
    // audio thread.
    clap_host_thread_check_t thread_check{
        [](const clap_host_t* h) { return GetCurrentThreadId() == self(h).main_thread; },
        [](const clap_host_t*) { return false; }};
    // host_data is this, which self() casts back; the Host must therefore stay at one address,
    // which the heap-allocated Editor gives it.
    clap_host_t clap{CLAP_VERSION,
                     this,
                     "korvel editor test",
                     "",
                     "",
                     "1",
                     [](const clap_host_t* h, const char* id) -> const void* {
                         // Offers only these four extensions; any other id gets nullptr.
                         Host& s = self(h);
                         if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &s.gui;
                         if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &s.params;
                         if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &s.timer;
                         if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &s.thread_check;
                         return nullptr;
                     },
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {}};

    static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }
};

// One output event as the tests read it; value is 0 for gesture events.
struct Event {
    std::uint16_t type;
    clap_id param;
    double value;
};

const clap_output_events_t* collecting(std::vector<Event>& into) {
    // One static list shared by every call: each call repoints ctx at the new vector, so only the
    // latest collection receives events.
    static clap_output_events_t out{};
    out.ctx = &into;
    // Keeps parameter values and gesture begin and end, drops other events, and accepts every
    // push.
    out.try_push = [](const clap_output_events_t* list, const clap_event_header_t* e) {
        auto& events = *static_cast<std::vector<Event>*>(list->ctx);
        if (e->type == CLAP_EVENT_PARAM_VALUE) {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
            events.push_back({e->type, v->param_id, v->value});
        } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                   e->type == CLAP_EVENT_PARAM_GESTURE_END) {
            const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
            events.push_back({e->type, g->param_id, 0.0});
        }
        return true;
    };
    return &out;
}

const clap_input_events_t* no_events() {
    // An empty input list: size 0 and no event at any index.
    static const clap_input_events_t in{
        nullptr, [](const clap_input_events_t*) -> std::uint32_t { return 0; },
        [](const clap_input_events_t*, std::uint32_t) -> const clap_event_header_t* {
            return nullptr;
        }};
    return &in;
}

constexpr wchar_t kParentClass[] = L"KorvelEditorTestParent";

HWND make_parent(int width, int height) {
    // The class is registered once, on the first parent made; later parents reuse it.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kParentClass;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    // The system's pointer stays out of the way of the messages the tests post.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    RECT r{0, 0, width, height};
    // Grows the rectangle by the frame and title bar so that the client area comes out exactly
    // width × height.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    // WS_CLIPCHILDREN keeps the parent from painting over the editor's child window.
    return CreateWindowExW(0, kParentClass, L"Korvel test host",
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// The build gives a Unix path; wine reaches the Unix root as drive Z:.
std::string windows_path(std::string path) {
    // E.g. "/tmp/k.clap" becomes "Z:\tmp\k.clap".
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class Win32Editor : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        path_ = windows_path(KORVEL_PATH);
        module_ = LoadLibraryA(path_.c_str());
        ASSERT_NE(module_, nullptr) << path_ << ": error " << GetLastError();
        entry_ = reinterpret_cast<const clap_plugin_entry_t*>(
            reinterpret_cast<void*>(GetProcAddress(module_, "clap_entry")));
        ASSERT_NE(entry_, nullptr);
        ASSERT_TRUE(entry_->init(path_.c_str()));
        // Patched after init so the module is loaded and bound; from here on every frame it swaps
        // passes through counting_swap.
        g_real_swap = reinterpret_cast<BOOL(WINAPI*)(HDC)>(patch_import(
            module_, "gdi32.dll", "SwapBuffers", reinterpret_cast<void*>(&counting_swap)));
        ASSERT_NE(g_real_swap, nullptr) << "korvel.clap imports no SwapBuffers from GDI32";
    }
    static void TearDownTestSuite() {
        // deinit only when init got that far; entry_ stays null if loading failed.
        if (entry_ != nullptr) entry_->deinit();
        // Kept loaded: the patched import table points into this program.
    }

    struct Editor {
        Host host;
        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_gui_t* gui = nullptr;
        const clap_plugin_params_t* params = nullptr;
        HWND parent = nullptr;

        // The editor's window is the parent's first child; null once the editor is destroyed.
        HWND child() const { return GetWindow(parent, GW_CHILD); }
        int frames() const {
            const auto it = g_frames.count.find(child());
            // 0 until the child's first swap, as counting_swap adds an entry only then.
            return it == g_frames.count.end() ? 0 : it->second;
        }
        bool run_frames(int n) {
            // The target is relative to the frames already drawn, so waits can follow one another.
            const int target = frames() + n;
            return run_until([&] { return frames() >= target; });
        }
        std::vector<Event> flush() {
            std::vector<Event> events;
            // Empty input, so the output holds only what the editor queued since the last flush.
            params->flush(plugin, no_events(), collecting(events));
            return events;
        }
        double value(const std::string& id) {
            double v = 0.0;
            // Leaves 0.0 when get_value fails.
            params->get_value(plugin, param_id(id), &v);
            return v;
        }
        void post(UINT msg, WPARAM wp, int x, int y) {
            // x and y are client coordinates packed into lParam, as a real mouse message carries
            // them.
            PostMessageW(child(), msg, wp, MAKELPARAM(x, y));
        }
    };

    std::unique_ptr<Editor> make_editor() {
        auto e = std::make_unique<Editor>();
        const auto* factory =
            static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
        // Exactly one plug-in is expected in the factory; anything else gives nullptr, which the
        // tests assert against.
        if (factory == nullptr || factory->get_plugin_count(factory) != 1) return nullptr;
        const char* id = factory->get_plugin_descriptor(factory, 0)->id;
        e->plugin = factory->create_plugin(factory, &e->host.clap, id);
        // init failing also gives nullptr, and the created plugin is not destroyed.
        if (e->plugin == nullptr || !e->plugin->init(e->plugin)) return nullptr;
        e->gui = static_cast<const clap_plugin_gui_t*>(
            e->plugin->get_extension(e->plugin, CLAP_EXT_GUI));
        e->params = static_cast<const clap_plugin_params_t*>(
            e->plugin->get_extension(e->plugin, CLAP_EXT_PARAMS));
        return e;
    }

    // Opens the editor in a new parent window sized to it, as a host does.
    bool open(Editor& e) {
        const clap_plugin_t* p = e.plugin;
        if (e.gui == nullptr || !e.gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, false))
            return false;
        if (!e.gui->create(p, CLAP_WINDOW_API_WIN32, false)) return false;
        // Scale 1, so the sizes and pixel positions the tests use are physical pixels.
        e.gui->set_scale(p, 1.0);
        std::uint32_t w = 0, h = 0;
        if (!e.gui->get_size(p, &w, &h)) return false;
        // A second open reuses the parent from the first, keeping its size.
        if (e.parent == nullptr) e.parent = make_parent(static_cast<int>(w), static_cast<int>(h));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_WIN32;
        window.win32 = e.parent;
        // show only runs once set_parent has succeeded.
        return e.gui->set_parent(p, &window) && e.gui->show(p);
    }
    void close(Editor& e) {
        // Hidden before destroyed, the order a host closes an editor in.
        e.gui->hide(e.plugin);
        e.gui->destroy(e.plugin);
    }
    void destroy(Editor& e) {
        e.plugin->destroy(e.plugin);
        // The parent goes after the plug-in, so the editor's child window is gone before its
        // parent.
        DestroyWindow(e.parent);
    }
    // A left-button drag along the path, released at its end unless `release` is false.
    void drag(Editor& e, const std::vector<std::pair<int, int>>& path, bool release = true) {
        const auto [x0, y0] = path.front();
        // Hovering first lets the editor see the pointer over the control before the press.
        e.post(WM_MOUSEMOVE, 0, x0, y0);
        // An ASSERT here ends only drag; the calling test then goes on, so it checks results of
        // its own.
        ASSERT_TRUE(e.run_frames(1));
        e.post(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        ASSERT_TRUE(e.run_frames(1));
        for (const auto& [x, y] : path) {
            e.post(WM_MOUSEMOVE, MK_LBUTTON, x, y);
            ASSERT_TRUE(e.run_frames(1));
        }
        if (!release) return;
        const auto [x1, y1] = path.back();
        e.post(WM_LBUTTONUP, 0, x1, y1);
        // Two frames after the release: one takes it and one shows its effect, including any
        // gesture end.
        ASSERT_TRUE(e.run_frames(2));
    }

    // Shared by every test in the suite: the library is loaded and patched once.
    static std::string path_;
    static HMODULE module_;
    static const clap_plugin_entry_t* entry_;
};

std::string Win32Editor::path_;
HMODULE Win32Editor::module_ = nullptr;
const clap_plugin_entry_t* Win32Editor::entry_ = nullptr;

TEST_F(Win32Editor, OpensAt1180By760AndDrawsTheEditorFromItsOwnTimer) {
    auto e = make_editor();
    ASSERT_TRUE(e);
    std::uint32_t w = 0, h = 0;
    // Asks for the size before any window exists, then destroys the GUI so open starts from
    // nothing.
    ASSERT_TRUE(e->gui->create(e->plugin, CLAP_WINDOW_API_WIN32, false));
    ASSERT_TRUE(e->gui->get_size(e->plugin, &w, &h));
    EXPECT_EQ(w, 1180u);
    EXPECT_EQ(h, 760u);
    e->gui->destroy(e->plugin);
    ASSERT_TRUE(open(*e));
    const HWND child = e->child();
    ASSERT_NE(child, nullptr);
    RECT r{};
    // The child's client area has to match the reported size exactly.
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 1180);
    EXPECT_EQ(r.bottom, 760);
    // Nothing but the message loop runs, and the plug-in asked the host for no timer.
    ASSERT_TRUE(e->run_frames(3));
    // Frames were drawn, so the editor's drawing came from somewhere other than a host timer.
    EXPECT_EQ(e->host.timers_registered, 0);

    g_frames.read_next = true;
    // The next swap fills g_frames.last and clears read_next.
    ASSERT_TRUE(run_until([] { return !g_frames.read_next; }));
    const Pixels& px = g_frames.last;
    ASSERT_EQ(px.width, 1180u);
    ASSERT_EQ(px.height, 760u);
    // The colours the Linux window shows: the header's accent bar, the backdrop gradient from
    // top to bottom, the DETECTION card's border.
    EXPECT_TRUE(close_to(px.at(2, 15), {255, 1, 96})) << show(px.at(2, 15));
    EXPECT_TRUE(close_to(px.at(600, 1), {20, 21, 24})) << show(px.at(600, 1));
    EXPECT_TRUE(close_to(px.at(1100, 757), {14, 15, 17})) << show(px.at(1100, 757));
    EXPECT_TRUE(close_to(px.at(0, 400), {44, 47, 53})) << show(px.at(0, 400));
    close(*e);
    // Destroying the GUI removes the child window from the parent.
    EXPECT_EQ(e->child(), nullptr);
    destroy(*e);
}

TEST_F(Win32Editor, AKnobDragByPostedMessagesReachesTheHostAsOneGesture) {
    auto e = make_editor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(open(*e));
    ASSERT_TRUE(e->run_frames(2));
    const double before = e->value("depth");
    // Counted before the drag, so any growth is the drag's own request.
    const int flushes = e->host.flush_requests;
    // Up from the middle of the DEPTH knob.
    drag(*e, {{133, 158}, {133, 140}, {133, 110}});
    EXPECT_GT(e->host.flush_requests, flushes);
    const std::vector<Event> out = e->flush();
    // At least a gesture begin, one value and a gesture end.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        // Everything between the first and last event is a value change, all for depth.
        if (i > 0 && i + 1 < out.size()) {
            EXPECT_EQ(out[i].type, CLAP_EVENT_PARAM_VALUE);
        }
        EXPECT_EQ(out[i].param, param_id("depth"));
    }
    EXPECT_GT(e->value("depth"), before);
    // A second flush is empty: the gesture's events are handed over once.
    EXPECT_TRUE(e->flush().empty());
    close(*e);
    destroy(*e);
}

TEST_F(Win32Editor, AHiddenEditorDrawsNothing) {
    auto e = make_editor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(open(*e));
    ASSERT_TRUE(e->run_frames(2));
    EXPECT_TRUE(IsWindowVisible(e->child()));
    // Hiding must unmap the child at once, within the call.
    ASSERT_TRUE(e->gui->hide(e->plugin));
    EXPECT_FALSE(IsWindowVisible(e->child()));
    const int frames = e->frames();
    // 400 ms of messages: a visible editor would draw many frames in that time.
    run_for(400ms);
    EXPECT_EQ(e->frames(), frames);
    ASSERT_TRUE(e->gui->show(e->plugin));
    EXPECT_TRUE(IsWindowVisible(e->child()));
    // Shown again, drawing resumes without reopening.
    EXPECT_TRUE(e->run_frames(3));
    close(*e);
    destroy(*e);
}

TEST_F(Win32Editor, ADragHeldAcrossClosingEndsItsGesture) {
    auto e = make_editor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(open(*e));
    ASSERT_TRUE(e->run_frames(2));
    // Released never, so the editor still holds the pointer capture when closed.
    drag(*e, {{133, 158}, {133, 140}, {133, 110}}, false);
    EXPECT_EQ(GetCapture(), e->child());
    close(*e);
    // Closing let go of the capture.
    EXPECT_EQ(GetCapture(), nullptr);
    const std::vector<Event> out = e->flush();
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    // The gesture end is for depth, the knob still held.
    EXPECT_EQ(out.back().param, param_id("depth"));
    // The next opening sends nothing more for it.
    ASSERT_TRUE(open(*e));
    ASSERT_TRUE(e->run_frames(3));
    EXPECT_TRUE(e->flush().empty());
    close(*e);
    destroy(*e);
}

TEST_F(Win32Editor, TwoEditorsAtOnceDrawAndTakeInputEachOnItsOwn) {
    auto a = make_editor();
    auto b = make_editor();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(open(*a));
    ASSERT_TRUE(open(*b));
    // Each editor has its own child window, so frames and posted messages stay apart.
    ASSERT_NE(a->child(), b->child());
    ASSERT_TRUE(a->run_frames(3));
    ASSERT_TRUE(b->run_frames(3));
    const double b_depth = b->value("depth");
    drag(*a, {{133, 158}, {133, 140}, {133, 110}});
    EXPECT_FALSE(a->flush().empty());
    // b reports no events and keeps its depth: the drag on a reached only a's instance.
    EXPECT_TRUE(b->flush().empty());
    EXPECT_EQ(b->value("depth"), b_depth);
    close(*a);
    // The other one goes on drawing.
    EXPECT_TRUE(b->run_frames(3));
    close(*b);
    destroy(*a);
    destroy(*b);
}

TEST_F(Win32Editor, OffersOnlyAnEmbeddedWin32WindowWithoutHostTimerOrDescriptor) {
    auto e = make_editor();
    ASSERT_TRUE(e);
    ASSERT_NE(e->gui, nullptr);
    EXPECT_TRUE(e->gui->is_api_supported(e->plugin, CLAP_WINDOW_API_WIN32, false));
    // Floating windows are refused; only an embedded Win32 window is offered.
    EXPECT_FALSE(e->gui->is_api_supported(e->plugin, CLAP_WINDOW_API_WIN32, true));
    EXPECT_FALSE(e->gui->is_api_supported(e->plugin, CLAP_WINDOW_API_X11, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(e->gui->get_preferred_api(e->plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_WIN32);
    EXPECT_FALSE(floating);
    // No timer and no posix-fd extension: the editor does not rely on host timers or descriptors
    // here.
    EXPECT_EQ(e->plugin->get_extension(e->plugin, CLAP_EXT_TIMER_SUPPORT), nullptr);
    EXPECT_EQ(e->plugin->get_extension(e->plugin, CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    // The GUI was never created and no parent was made, so only the plug-in needs destroying.
    e->plugin->destroy(e->plugin);
}

}  // namespace
