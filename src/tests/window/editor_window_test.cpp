// korvel.clap's editor embedded by the host library in a real X11 window, read back from the
// X server.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "clap_host/events.h"
#include "clap_host/instance.h"
#include "clap_host/library.h"
#include "clap_host/main_loop.h"
#include "clap_host/parent_window.h"
#include "clap_host/processing.h"
#include "png.h"

// Last: its macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// Every buffer swap of an editor passes here: the plug-in's call binds to the first definition in
// the process, this program's, which counts it and hands it on to the GL library the plug-in
// loaded. A swap is one frame drawn.
std::atomic<std::uint64_t> g_frames{0};

extern "C" void glXSwapBuffers(Display* display, unsigned long drawable) {
    using Swap = void (*)(Display*, unsigned long);
    static const Swap real = [] {
        void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return gl ? reinterpret_cast<Swap>(dlsym(gl, "glXSwapBuffers")) : nullptr;
    }();
    ++g_frames;
    if (real) real(display, drawable);
}

namespace {

using namespace std::chrono_literals;

// Far beyond any wait on a loaded machine; reaching it fails the test instead of hanging it.
constexpr auto kPatience = 20s;

// Runs the loop until the condition holds; false if it still does not after kPatience.
bool run_until(korvel_host::MainLoop& loop, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.run_once(5ms);
    }
    return true;
}

// Runs the loop until the editor has drawn `frames` more frames.
bool run_frames(korvel_host::MainLoop& loop, std::uint64_t frames) {
    const std::uint64_t until = g_frames.load() + frames;
    return run_until(loop, [&] { return g_frames.load() >= until; });
}

// The editor's own window: the host window's first child, or 0 when it has none.
Window child_of(Display* d, unsigned long parent) {
    Window root = 0, up = 0, child = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, parent, &root, &up, &children, &count) && count > 0) child = children[0];
    if (children) XFree(children);
    return child;
}

// The editor's window as the X server has it: IsUnmapped, IsViewable, or -1 if absent.
int child_map_state(unsigned long parent) {
    int state = -1;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return state;
    XWindowAttributes attr{};
    if (const Window child = child_of(d, parent); child && XGetWindowAttributes(d, child, &attr))
        state = attr.map_state;
    XCloseDisplay(d);
    return state;
}
using korvel_host::Instance;
using korvel_host::MainLoop;
using korvel_host::ParentWindow;
using korvel_host::PluginLibrary;
using korvel_host::Signal;

constexpr const char* kPluginId = "org.korvel-audio.tamsel-works.korvel";

struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    std::array<int, 3> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// The editor's own child window as the X server shows it.
Pixels read_child(unsigned long parent) {
    Pixels out;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return out;
    if (const Window child = child_of(d, parent)) {
        XWindowAttributes attr{};
        XGetWindowAttributes(d, child, &attr);
        XImage* image = XGetImage(d, child, 0, 0, static_cast<unsigned>(attr.width),
                                  static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
        if (image) {
            out.width = static_cast<std::uint32_t>(attr.width);
            out.height = static_cast<std::uint32_t>(attr.height);
            out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
            for (std::uint32_t y = 0; y < out.height; ++y) {
                for (std::uint32_t x = 0; x < out.width; ++x) {
                    const unsigned long p =
                        XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
                    std::uint8_t* px = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
                    px[0] = static_cast<std::uint8_t>((p & image->red_mask) >> 16);
                    px[1] = static_cast<std::uint8_t>((p & image->green_mask) >> 8);
                    px[2] = static_cast<std::uint8_t>(p & image->blue_mask);
                    px[3] = 255;
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return out;
}

// Primary-button input to the editor's own window, as the X server would deliver it: a press at
// the first point, motion through the rest with the button held, and the release at the last
// unless `release` is false. Each event is drawn in a frame of its own before the next is sent.
void drag_child(unsigned long parent, const std::vector<std::pair<int, int>>& path, MainLoop& loop,
                bool release = true) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    const Window child = child_of(d, parent);
    ASSERT_NE(child, 0u);
    const auto send = [&](int type, int x, int y, unsigned state, long mask) {
        XEvent e{};
        if (type == MotionNotify) {
            e.xmotion.type = MotionNotify;
            e.xmotion.display = d;
            e.xmotion.window = child;
            e.xmotion.root = root;
            e.xmotion.time = CurrentTime;
            e.xmotion.x = x;
            e.xmotion.y = y;
            e.xmotion.state = state;
            e.xmotion.same_screen = True;
        } else {
            e.xbutton.type = type;
            e.xbutton.display = d;
            e.xbutton.window = child;
            e.xbutton.root = root;
            e.xbutton.time = CurrentTime;
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.state = state;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
        }
        XSendEvent(d, child, True, mask, &e);
        // Once the server has answered, the event waits on the editor's connection; the next
        // frame takes it, the one after shows its effect.
        XSync(d, False);
        EXPECT_TRUE(run_frames(loop, 2)) << "the editor drew no frames";
    };
    send(ButtonPress, path.front().first, path.front().second, 0, ButtonPressMask);
    for (std::size_t i = 1; i < path.size(); ++i)
        send(MotionNotify, path[i].first, path[i].second, Button1Mask,
             PointerMotionMask | ButtonMotionMask | Button1MotionMask);
    if (release)
        send(ButtonRelease, path.back().first, path.back().second, Button1Mask, ButtonReleaseMask);
    XCloseDisplay(d);
}

// Primary-button clicks at one place in the editor's own window, sent in one burst so that the
// editor reads them all before its next frame, as it would after a slow frame. Each click is a
// press and a release at the given server times in milliseconds.
void click_burst(unsigned long parent, int x, int y,
                 const std::vector<std::pair<unsigned long, unsigned long>>& clicks,
                 MainLoop& loop) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window child = child_of(d, parent);
    ASSERT_NE(child, 0u);
    for (const auto& [press, release] : clicks) {
        for (const bool down : {true, false}) {
            XEvent e{};
            e.xbutton.type = down ? ButtonPress : ButtonRelease;
            e.xbutton.display = d;
            e.xbutton.window = child;
            e.xbutton.root = DefaultRootWindow(d);
            e.xbutton.time = down ? press : release;
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.state = down ? 0 : Button1Mask;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            XSendEvent(d, child, True, down ? ButtonPressMask : ButtonReleaseMask, &e);
        }
    }
    XSync(d, False);
    // A frame for each press and each release, and one to show the last.
    EXPECT_TRUE(run_frames(loop, 2 * clicks.size() + 2)) << "the editor drew no frames";
    XCloseDisplay(d);
}

// Key taps to the editor's own window, each a keysym with its modifier state. A keysym that no
// key carries is put on a spare keycode first, as a tool that types text does.
void type_keys(unsigned long parent, const std::vector<std::pair<KeySym, unsigned>>& keys,
               MainLoop& loop) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    const Window child = child_of(d, parent);
    ASSERT_NE(child, 0u);
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    std::vector<KeyCode> spare_used;
    for (const auto& [sym, state] : keys) {
        KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0) {
            int per = 0;
            KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min_code),
                                              max_code - min_code + 1, &per);
            for (int k = max_code; k >= min_code && code == 0; --k) {
                bool empty = true;
                for (int j = 0; j < per; ++j) empty = empty && map[(k - min_code) * per + j] == 0;
                if (empty) code = static_cast<KeyCode>(k);
            }
            XFree(map);
            ASSERT_NE(code, 0);
            KeySym one = sym;
            XChangeKeyboardMapping(d, code, 1, &one, 1);
            XSync(d, False);
            spare_used.push_back(code);
            loop.run_for(std::chrono::milliseconds(60));
        }
        for (const bool down : {true, false}) {
            XEvent e{};
            e.xkey.type = down ? KeyPress : KeyRelease;
            e.xkey.display = d;
            e.xkey.window = child;
            e.xkey.root = root;
            e.xkey.keycode = code;
            e.xkey.state = state;
            e.xkey.same_screen = True;
            XSendEvent(d, child, True, down ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(d);
    }
    loop.run_for(std::chrono::milliseconds(200));
    for (KeyCode code : spare_used) {
        KeySym none = 0;
        XChangeKeyboardMapping(d, code, 1, &none, 1);
    }
    XCloseDisplay(d);
}

clap_id param_id(const std::string& text) {
    std::uint32_t h = 0;
    for (unsigned char byte : text) h = h * 31u + byte;
    return h & 0x7fffffffu;
}

// Two steady partials over quiet noise, so the spectrum shows peaks that get cut.
Signal ringing(std::size_t frames, double rate, std::uint64_t start) {
    Signal s = Signal::silence(2, frames);
    std::minstd_rand random(static_cast<unsigned>(start + 7));
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(start + i) / rate;
            s.channels[c][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 2500 * t) +
                                                  0.15 * std::sin(2 * M_PI * 6100 * t)) +
                               noise(random);
        }
    }
    return s;
}

bool near(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    }
    return true;
}

std::string show(std::array<int, 3> c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

class EmbeddedEditor : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string detail;
        auto opened = PluginLibrary::open(KORVEL_PATH, &detail);
        ASSERT_TRUE(opened.ok()) << opened.error() << ": " << detail;
        library_ = opened.value().release();
        library_->keep_mapped();
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }

    void SetUp() override {
        auto parent = ParentWindow::open(640, 480);
        ASSERT_TRUE(parent.ok()) << parent.error();
        parent_ = std::move(parent.value());
        auto instance =
            Instance::create(*library_, kPluginId, {.loop = &loop_, .parent = parent_.get()});
        ASSERT_TRUE(instance.ok()) << instance.error();
        instance_ = std::move(instance.value());
        ASSERT_TRUE(instance_->activate(48000, 1, 512));
        parent_->attach(loop_);
    }
    void TearDown() override {
        if (instance_) {
            instance_->deactivate();
            EXPECT_TRUE(instance_->host().violations().empty());
        }
        if (parent_) parent_->detach(loop_);
        instance_.reset();
        parent_.reset();
    }

    bool open_editor() {
        const clap_plugin_gui_t* gui = instance_->gui();
        const clap_plugin_t* p = instance_->plugin();
        if (!gui || !gui->is_api_supported(p, CLAP_WINDOW_API_X11, false)) return false;
        if (!gui->create(p, CLAP_WINDOW_API_X11, false)) return false;
        gui->set_scale(p, 1.0);
        std::uint32_t w = 0, h = 0;
        if (gui->get_size(p, &w, &h)) parent_->resize(w, h);
        const clap_window_t window = parent_->clap_window();
        return gui->set_parent(p, &window) && gui->show(p);
    }
    void close_editor() {
        instance_->gui()->hide(instance_->plugin());
        instance_->gui()->destroy(instance_->plugin());
    }
    // Audio in slices with the main loop running between them, as a host interleaves them.
    void play(int slices) {
        korvel_host::ProcessOptions options;
        options.start_and_stop = false;
        ASSERT_TRUE(instance_->start_processing());
        for (int i = 0; i < slices; ++i) {
            const Signal in = ringing(4800, 48000.0, frames_);
            frames_ += in.frames();
            ASSERT_TRUE(korvel_host::process_signal(*instance_, in, options).ok());
            loop_.run_for(30ms);
        }
        instance_->stop_processing();
    }

    static PluginLibrary* library_;
    MainLoop loop_;
    std::unique_ptr<ParentWindow> parent_;
    std::unique_ptr<Instance> instance_;
    std::uint64_t frames_ = 0;
};

PluginLibrary* EmbeddedEditor::library_ = nullptr;

bool is(std::array<int, 3> c, std::array<int, 3> want) {
    return near(c, want, 3);
}

bool accent_like(std::array<int, 3> c) {
    return c[0] > 150 && c[1] < 30 && c[2] > 50 && c[2] < 130;
}

// A selected item inside the region: its selection fill, the accent outline around it and
// rounded corners.
::testing::AssertionResult drawn_selected(const Pixels& px, int x0, int y0, int x1, int y1) {
    int left = x1, right = x0, top = y1, bottom = y0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (is(px.at(x, y), {110, 6, 46})) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (left >= right) return ::testing::AssertionFailure() << "no selection fill";
    const int mid = (top + bottom) / 2;
    const auto at = [&](int x, int y) {
        return px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    };
    if (!accent_like(at(left - 1, mid)) || !accent_like(at(right + 1, mid)))
        return ::testing::AssertionFailure() << "no accent outline beside the fill at " << left
                                             << ".." << right << ": " << show(at(left - 1, mid));
    if (accent_like(at(left - 1, top - 1)))
        return ::testing::AssertionFailure() << "square corner at " << left << ", " << top;
    return ::testing::AssertionSuccess();
}

// Where the first pixel of the colour lies going down column x from y.
int first_row(const Pixels& px, std::uint32_t x, std::uint32_t y, std::array<int, 3> want) {
    for (; y < px.height; ++y)
        if (is(px.at(x, y), want)) return static_cast<int>(y);
    return -1;
}

// The body: the DETECTION card 266 px wide at the left, 14 px of gap, the spectrum column to
// the right edge with the knob card's border in the last column, the help separator 6 px
// below the body.
void expect_body_layout(const Pixels& px) {
    const std::array<int, 3> outline = {44, 47, 53};
    const std::uint32_t y = 250;  // through the spectrum view
    EXPECT_TRUE(is(px.at(265, y), outline)) << show(px.at(265, y));
    EXPECT_FALSE(is(px.at(279, y), outline)) << show(px.at(279, y));
    EXPECT_TRUE(is(px.at(280, y), outline)) << show(px.at(280, y));
    EXPECT_TRUE(is(px.at(px.width - 1, y), outline)) << show(px.at(px.width - 1, y));
    // The separator is the one line that crosses the gap between the two cards.
    const int line = first_row(px, 272, 100, outline);
    ASSERT_GT(line, 0);
    EXPECT_TRUE(is(px.at(px.width - 1, static_cast<std::uint32_t>(line)), outline));
    // The lower of the two cards' bottom borders ends the body.
    int body = 0;
    for (std::uint32_t x : {150u, 600u})
        for (int r = line - 1; r > line - 20; --r)
            if (is(px.at(x, static_cast<std::uint32_t>(r)), outline)) {
                body = std::max(body, r);
                break;
            }
    EXPECT_EQ(line - body, 7) << "separator at " << line << ", body's last row " << body;
    // The knob card's right border, in the window's last pixel column.
    const int card_top =
        first_row(px, px.width - 1, static_cast<std::uint32_t>(line - 60), outline);
    EXPECT_GT(card_top, line - 60);
}

// The PNG next to the one named by KORVEL_EDITOR_PNG, with `tag` before its extension.
void save_png(const Pixels& px, const std::string& tag) {
    const char* base = std::getenv("KORVEL_EDITOR_PNG");
    if (!base) return;
    std::string path(base);
    const std::size_t dot = path.rfind('.');
    path.insert(dot == std::string::npos ? path.size() : dot, tag);
    ui::gallery::write_png(path, px.width, px.height, px.rgba);
}

TEST_F(EmbeddedEditor, DrawsTheWholeEditorAtItsSavedSize) {
    ASSERT_TRUE(open_editor());
    EXPECT_EQ(parent_->child_count(), 1u);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(instance_->gui()->get_size(instance_->plugin(), &w, &h));
    EXPECT_EQ(w, 1180u);
    EXPECT_EQ(h, 760u);
    play(12);
    ASSERT_TRUE(run_frames(loop_, 3));
    const Pixels px = read_child(parent_->handle());
    ASSERT_EQ(px.width, 1180u);
    ASSERT_EQ(px.height, 760u);
    if (const char* out = std::getenv("KORVEL_EDITOR_PNG"))
        ui::gallery::write_png(out, px.width, px.height, px.rgba);

    // The header's accent bar, at the left edge just under the top.
    EXPECT_TRUE(near(px.at(2, 15), {255, 1, 96}, 3)) << show(px.at(2, 15));
    // The backdrop gradient runs from (20, 21, 24) at the top to (14, 15, 17) at the bottom.
    EXPECT_TRUE(near(px.at(600, 1), {20, 21, 24}, 3)) << show(px.at(600, 1));
    EXPECT_TRUE(near(px.at(1100, 757), {14, 15, 17}, 3)) << show(px.at(1100, 757));
    // The DETECTION card's border down its left side, and its gradient near the bottom.
    EXPECT_TRUE(near(px.at(0, 400), {44, 47, 53}, 3)) << show(px.at(0, 400));
    EXPECT_TRUE(near(px.at(150, 690), {25, 27, 31}, 3)) << show(px.at(150, 690));
    expect_body_layout(px);
    // Slot A and the soft knee start selected.
    EXPECT_TRUE(drawn_selected(px, 600, 0, 1180, 40)) << "slot A";
    EXPECT_TRUE(drawn_selected(px, 0, 380, 60, 480)) << "soft knee";
    close_editor();
    EXPECT_EQ(parent_->child_count(), 0u);
}

TEST_F(EmbeddedEditor, ClickingBypassReachesTheHostAsOneGesture) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    const std::uint32_t flushes = instance_->host().calls().request_flush.load();
    // BYPASS is the right-most control of the header.
    drag_child(parent_->handle(), {{1150, 18}}, loop_);
    EXPECT_TRUE(run_until(loop_, [&] {
        return instance_->host().calls().request_flush.load() > flushes;
    })) << "no flush was asked for";

    korvel_host::InputEvents in;
    korvel_host::OutputEvents out;
    instance_->flush(in, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.get(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.get(1)->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.get(2)->type, CLAP_EVENT_PARAM_GESTURE_END);
    const auto* value = reinterpret_cast<const clap_event_param_value_t*>(out.get(1));
    EXPECT_EQ(value->param_id, param_id("bypass"));
    EXPECT_EQ(value->value, 1.0);
    EXPECT_EQ(instance_->param_value(param_id("bypass")), 1.0);
    close_editor();
}

// How wide the light text inside the region is, in pixels.
int text_width(const Pixels& px, int x0, int y0, int x1, int y1) {
    int left = x1, right = x0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto c = px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (std::min({c[0], c[1], c[2]}) > 140) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return right - left + 1;
}

TEST_F(EmbeddedEditor, APickedPresetReadsBackUnderItsName) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    // The preset box and its list below it, one row every 24 px.
    const int box_y = 18, first_row = 48, row_step = 24;
    for (int i = 4; i >= 0; --i) {
        drag_child(parent_->handle(), {{800, box_y}}, loop_);
        const int row = first_row + row_step * i;
        int listed = 0;
        ASSERT_TRUE(run_until(loop_,
                              [&] {
                                  listed = text_width(read_child(parent_->handle()), 725, row - 9,
                                                      870, row + 9);
                                  return listed > 40;
                              }))
            << "the list did not open for row " << i;
        drag_child(parent_->handle(), {{780, row}}, loop_);
        korvel_host::OutputEvents out;
        EXPECT_TRUE(run_until(loop_, [&] {
            instance_->flush(korvel_host::InputEvents{}, out);
            return out.size() > 0;
        })) << i;
        // The box shows the same text as the list's row, the name, not the narrower "Custom";
        // the two may be placed a fraction of a pixel apart.
        int shown = 0;
        EXPECT_TRUE(run_until(loop_,
                              [&] {
                                  shown =
                                      text_width(read_child(parent_->handle()), 725, 6, 846, 30);
                                  return std::abs(shown - listed) <= 1;
                              }))
            << i << ": box text " << shown << " px wide, the row's " << listed;
    }
    // "Gentle cleanup" is last; "Snare ring" once more for the values the host holds.
    drag_child(parent_->handle(), {{800, box_y}}, loop_);
    ASSERT_TRUE(run_until(loop_, [&] {
        return text_width(read_child(parent_->handle()), 725, first_row + row_step * 2 - 9, 870,
                          first_row + row_step * 2 + 9) > 40;
    }));
    drag_child(parent_->handle(), {{780, first_row + row_step * 2}}, loop_);
    korvel_host::OutputEvents out;
    ASSERT_TRUE(run_until(loop_, [&] {
        instance_->flush(korvel_host::InputEvents{}, out);
        return out.size() > 0;
    }));
    // The host's normalised values mapped back through the ranges, in double precision,
    // give the table's plain values exactly.
    const auto plain = [&](const char* id, double min, double max, double skew) {
        const double n = instance_->param_value(param_id(id)).value_or(-1.0);
        return static_cast<float>(min + std::pow(n, 1.0 / skew) * (max - min));
    };
    EXPECT_EQ(plain("attack", 1, 200, 0.25), 10.0f);
    EXPECT_EQ(plain("release", 10, 1000, 0.25), 150.0f);
    EXPECT_EQ(plain("low", 20, 19999, 0.25), 250.0f);
    EXPECT_EQ(plain("high", 21, 20000, 0.25), 6000.0f);
    EXPECT_EQ(plain("ratio", 1, 20, 0.35355338), 6.0f);
    EXPECT_EQ(plain("depth", 0, 20, 1), 12.0f);
    EXPECT_EQ(plain("threshold", 0, 18, 1), 2.5f);
    close_editor();
}

TEST_F(EmbeddedEditor, RatioTakesAnInfinityTypedWithRealKeys) {
    ASSERT_TRUE(open_editor());
    loop_.run_for(60ms);
    const auto ratio = [&] {
        korvel_host::InputEvents in;
        korvel_host::OutputEvents out;
        instance_->flush(in, out);
        return instance_->param_value(param_id("ratio")).value_or(-1.0);
    };
    // The technical set's keysym (0x8C2) takes the input method's table; the Unicode keysym
    // carries its character itself.
    for (const KeySym infinity : {KeySym{0x8C2}, KeySym{0x100221E}}) {
        // The Ratio field under its knob, entered by a click with its text selected.
        drag_child(parent_->handle(), {{222, 376}}, loop_);
        type_keys(parent_->handle(), {{XK_4, 0}, {XK_Return, 0}}, loop_);
        // The host sees the skewed normalised value: ((4 - 1) / 19)^(2^-1.5).
        EXPECT_NEAR(ratio(), std::pow(3.0 / 19.0, std::pow(2.0, -1.5)), 1e-6) << infinity;
        drag_child(parent_->handle(), {{222, 376}}, loop_);
        type_keys(parent_->handle(),
                  {{infinity, 0}, {XK_colon, ShiftMask}, {XK_1, 0}, {XK_Return, 0}}, loop_);
        EXPECT_EQ(ratio(), 1.0) << infinity;  // the top of the range, 20 or "∞:1"
    }
    close_editor();
}

TEST_F(EmbeddedEditor, TheCornerHandleResizesThroughTheHost) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    std::uint32_t w = 0, h = 0;
    const auto size_is = [&](std::uint32_t width, std::uint32_t height) {
        return run_until(loop_, [&] {
            return instance_->gui()->get_size(instance_->plugin(), &w, &h) && w == width &&
                   h == height;
        });
    };
    // Half the 12-point handle is added to the pointer, so the window ends 6 px past it.
    drag_child(parent_->handle(), {{1174, 754}, {1250, 790}, {1300, 820}}, loop_);
    size_is(1306, 826);
    EXPECT_EQ(w, 1306u);
    EXPECT_EQ(h, 826u);
    EXPECT_EQ(parent_->width(), 1306u);
    EXPECT_EQ(parent_->height(), 826u);
    const Pixels px = read_child(parent_->handle());
    EXPECT_EQ(px.width, 1306u);
    EXPECT_EQ(px.height, 826u);

    // Toward the top-left the size stops at the minimum.
    drag_child(parent_->handle(), {{1300, 820}, {200, 100}}, loop_);
    size_is(1040, 700);
    EXPECT_EQ(w, 1040u);
    EXPECT_EQ(h, 700u);
    close_editor();
}

TEST_F(EmbeddedEditor, TheWholeLayoutFitsTheMinimumSize) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    drag_child(parent_->handle(), {{1174, 754}, {600, 400}}, loop_);
    ASSERT_TRUE(run_until(loop_, [&] { return read_child(parent_->handle()).width == 1040; }));
    // Selector 1 of the Focus row, so the row shows its fields and buttons.
    drag_child(parent_->handle(), {{370, 436}}, loop_);
    play(6);
    loop_.run_for(100ms);
    const Pixels px = read_child(parent_->handle());
    ASSERT_EQ(px.width, 1040u);
    ASSERT_EQ(px.height, 700u);
    save_png(px, "-min");
    expect_body_layout(px);
    EXPECT_TRUE(drawn_selected(px, 280, 420, 520, 455)) << "Focus selector 1";
    close_editor();
}

TEST_F(EmbeddedEditor, OpensAndClosesAgainWithTheTimerAndFdRegistered) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(open_editor());
        EXPECT_EQ(loop_.timer_count(), 1u);
        EXPECT_GE(loop_.fd_count(), 2u);
        EXPECT_TRUE(run_frames(loop_, 2));
        close_editor();
        EXPECT_EQ(loop_.timer_count(), 0u);
        EXPECT_EQ(loop_.fd_count(), 1u);
        EXPECT_EQ(parent_->child_count(), 0u);
    }
}

// The host cannot resize the window: no resize, no hints, no adjustment, and a size is set only
// when it is the window's own. Asked before the window opens and while it is open.
TEST_F(EmbeddedEditor, TheHostCannotResizeTheWindow) {
    const clap_plugin_gui_t* gui = instance_->gui();
    const clap_plugin_t* p = instance_->plugin();
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    gui->set_scale(p, 1.0);
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "created");
        if (open) {
            parent_->resize(1180, 760);
            clap_window_t window{};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = parent_->handle();
            ASSERT_TRUE(gui->set_parent(p, &window));
            ASSERT_TRUE(gui->show(p));
        }
        EXPECT_FALSE(gui->can_resize(p));
        clap_gui_resize_hints_t hints{true, true, true, 7, 9};
        EXPECT_FALSE(gui->get_resize_hints(p, &hints));
        std::uint32_t w = 1000, h = 700;
        EXPECT_FALSE(gui->adjust_size(p, &w, &h));
        EXPECT_EQ(w, 1000u);
        EXPECT_EQ(h, 700u);
        EXPECT_FALSE(gui->set_size(p, 1000, 700));
        EXPECT_FALSE(gui->set_size(p, 1181, 760));
        EXPECT_TRUE(gui->set_size(p, 1180, 760));
        ASSERT_TRUE(gui->get_size(p, &w, &h));
        EXPECT_EQ(w, 1180u);
        EXPECT_EQ(h, 760u);
    }
    ASSERT_TRUE(run_frames(loop_, 2));
    const Pixels px = read_child(parent_->handle());
    EXPECT_EQ(px.width, 1180u);
    EXPECT_EQ(px.height, 760u);
    close_editor();
}

// A state loaded while the window is open brings its size: the host is asked for it and the
// window takes it.
TEST_F(EmbeddedEditor, AStateLoadedWhileOpenResizesTheWindow) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    auto saved = instance_->save_state();
    ASSERT_TRUE(saved.ok()) << saved.error();
    std::string document(saved.value().begin() + 8, saved.value().end());
    const std::string from = R"([1180,760])", to = R"([1100,720])";
    const std::size_t at = document.find(from);
    ASSERT_NE(at, std::string::npos) << document;
    document.replace(at, from.size(), to);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(document.size() >> (8 * i)));
    for (char c : document) bytes.push_back(static_cast<std::uint8_t>(c));
    ASSERT_TRUE(instance_->load_state(bytes));

    EXPECT_EQ(parent_->width(), 1100u);
    EXPECT_EQ(parent_->height(), 720u);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(instance_->gui()->get_size(instance_->plugin(), &w, &h));
    EXPECT_EQ(w, 1100u);
    EXPECT_EQ(h, 720u);
    Pixels px;
    EXPECT_TRUE(run_until(loop_,
                          [&] {
                              px = read_child(parent_->handle());
                              return px.width == 1100u && px.height == 720u;
                          }))
        << px.width << " x " << px.height;
    // The host's own request for that size now succeeds, as it is the window's.
    EXPECT_TRUE(instance_->gui()->set_size(instance_->plugin(), 1100, 720));
    close_editor();
}

// Hidden, the window is unmapped and no frame is drawn while the host's timer keeps ticking;
// shown, it is mapped and draws again.
TEST_F(EmbeddedEditor, AHiddenEditorDrawsNothing) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    EXPECT_EQ(child_map_state(parent_->handle()), IsViewable);

    ASSERT_TRUE(instance_->gui()->hide(instance_->plugin()));
    EXPECT_EQ(child_map_state(parent_->handle()), IsUnmapped);
    EXPECT_EQ(loop_.timer_count(), 1u);
    EXPECT_GE(loop_.fd_count(), 2u);
    // A timer of the editor's period on the same loop: its ticks come with the editor's.
    int ticks = 0;
    const clap_id timer = loop_.add_timer(15, [&](clap_id) { ++ticks; });
    const std::uint64_t frames = g_frames.load();
    ASSERT_TRUE(run_until(loop_, [&] { return ticks >= 20; }));
    loop_.remove_timer(timer);
    EXPECT_EQ(g_frames.load(), frames);

    ASSERT_TRUE(instance_->gui()->show(instance_->plugin()));
    EXPECT_EQ(child_map_state(parent_->handle()), IsViewable);
    EXPECT_TRUE(run_frames(loop_, 3));
    close_editor();
}

// A drag still held when the host closes the window reaches the host as one whole gesture, and
// the next opening sends nothing more for it.
TEST_F(EmbeddedEditor, ADragHeldAcrossClosingEndsItsGesture) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    const double before = instance_->param_value(param_id("depth")).value_or(0.0);
    // Up from the middle of the DEPTH knob, and never released.
    drag_child(parent_->handle(), {{133, 158}, {133, 140}, {133, 110}}, loop_, false);
    close_editor();

    korvel_host::InputEvents in;
    korvel_host::OutputEvents out;
    instance_->flush(in, out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.get(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.get(out.size() - 1)->type, CLAP_EVENT_PARAM_GESTURE_END);
    for (std::uint32_t i = 0; i < out.size(); ++i) {
        const clap_event_header_t* e = out.get(i);
        SCOPED_TRACE(i);
        if (i > 0 && i + 1 < out.size()) {
            EXPECT_EQ(e->type, CLAP_EVENT_PARAM_VALUE);
        }
        const clap_id id = e->type == CLAP_EVENT_PARAM_VALUE
                               ? reinterpret_cast<const clap_event_param_value_t*>(e)->param_id
                               : reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id;
        EXPECT_EQ(id, param_id("depth"));
    }
    // The host's values are normalised; up is more.
    EXPECT_GT(instance_->param_value(param_id("depth")).value_or(0.0), before);

    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 3));
    korvel_host::OutputEvents again;
    instance_->flush(in, again);
    EXPECT_EQ(again.size(), 0u);
    close_editor();
}

// Clicks that reach the editor together are told apart by their own times: a double click
// resets the DEPTH knob, two clicks 450 ms apart do not.
TEST_F(EmbeddedEditor, ClicksReadInOneBurstCountByTheirOwnTimes) {
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(run_frames(loop_, 2));
    korvel_host::InputEvents in;
    korvel_host::OutputEvents out;
    const auto depth = [&] {
        instance_->flush(in, out);
        return instance_->param_value(param_id("depth")).value_or(-1.0);
    };
    const double initial = depth();
    const auto raise = [&] {
        drag_child(parent_->handle(), {{133, 158}, {133, 140}, {133, 110}}, loop_);
        return depth();
    };
    const double raised = raise();
    ASSERT_GT(raised, initial);
    click_burst(parent_->handle(), 133, 158, {{100000, 100001}, {100091, 100092}}, loop_);
    EXPECT_EQ(depth(), initial);

    const double again = raise();
    ASSERT_GT(again, initial);
    click_burst(parent_->handle(), 133, 158, {{200000, 200001}, {200450, 200451}}, loop_);
    EXPECT_EQ(depth(), again);
    close_editor();
}

TEST_F(EmbeddedEditor, RefusesFloatingWindowsAndOtherApis) {
    const clap_plugin_gui_t* gui = instance_->gui();
    ASSERT_NE(gui, nullptr);
    EXPECT_FALSE(gui->is_api_supported(instance_->plugin(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(instance_->plugin(), CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE(gui->create(instance_->plugin(), CLAP_WINDOW_API_X11, true));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(instance_->plugin(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
}

}  // namespace
