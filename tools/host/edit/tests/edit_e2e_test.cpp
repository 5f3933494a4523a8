// korvel-host edit run as a user runs it, on the built korvel.clap under Xvfb, with the X server's
// own pointer moved through its test extension.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/wav.h"

// Last: their macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    int code = -1;
    std::vector<std::string> lines;  // standard output
    std::string err;
    std::chrono::duration<double> wall{0};
};

// The host's top-level window, which it names "korvel-host"; 0 when there is none.
Window host_window(Display* d) {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name != nullptr) {
            if (std::string(name) == "korvel-host") found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

Window first_child(Display* d, Window window) {
    Window root = 0, parent = 0, child = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, window, &root, &parent, &children, &count) && count > 0) child = children[0];
    if (children) XFree(children);
    return child;
}

// A press of the primary button at the first point of the editor's window, the pointer moved
// through the others with the button held, and the release at the last: real pointer input,
// which the server delivers as it would from a mouse, with a pause after each step.
void drag_in_editor(const std::vector<std::pair<int, int>>& path) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &event_base, &error_base, &major, &minor));
    const Window host = host_window(d);
    ASSERT_NE(host, 0u) << "no korvel-host window";
    const Window editor = first_child(d, host);
    ASSERT_NE(editor, 0u) << "no editor inside the host's window";
    const auto move = [&](std::pair<int, int> point) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, editor, DefaultRootWindow(d), point.first, point.second, &x, &y,
                              &child);
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    };
    const auto pause = [&] {
        XFlush(d);
        std::this_thread::sleep_for(150ms);
    };
    std::this_thread::sleep_for(300ms);  // the editor's first frames
    move(path.front());
    pause();
    XTestFakeButtonEvent(d, Button1, True, CurrentTime);
    pause();
    for (size_t i = 1; i < path.size(); ++i) {
        move(path[i]);
        pause();
    }
    XTestFakeButtonEvent(d, Button1, False, CurrentTime);
    pause();
    XCloseDisplay(d);
}

class EditEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("korvel-edit-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Runs `korvel-host edit ARGS`; `while_open` runs once the host says the editor is open.
    Outcome edit(const std::string& args, const std::function<void()>& while_open = {}) {
        const std::string err_path = path("stderr.txt");
        const std::string command =
            std::string(KORVEL_HOST_PATH) + " edit " + args + " 2>" + err_path;
        Outcome o;
        const auto start = std::chrono::steady_clock::now();
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            std::string line;
            for (int c; (c = std::fgetc(p)) != EOF;) {
                if (c != '\n') {
                    line += static_cast<char>(c);
                    continue;
                }
                o.lines.push_back(line);
                if (while_open && line.starts_with("editor open at ")) while_open();
                line.clear();
            }
            if (!line.empty()) o.lines.push_back(line);
            const int status = ::pclose(p);
            o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        o.wall = std::chrono::steady_clock::now() - start;
        std::ifstream err(err_path);
        o.err.assign(std::istreambuf_iterator<char>(err), {});
        return o;
    }

    fs::path dir_;
};

// The number that stands alone between `prefix` and `suffix` in the line, or -1.
double number_in(const std::string& line, const std::string& prefix, const std::string& suffix) {
    if (line.size() <= prefix.size() + suffix.size() || !line.starts_with(prefix) ||
        !line.ends_with(suffix)) {
        return -1;
    }
    const std::string text =
        line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.find_first_not_of("0123456789.") != std::string::npos || *end != '\0') return -1;
    return value;
}

// The frame count of the closing "processed N frames" line, or -1.
long long processed_frames(const Outcome& o) {
    if (o.lines.empty()) return -1;
    return static_cast<long long>(number_in(o.lines.back(), "processed ", " frames"));
}

TEST_F(EditEndToEnd, ADragOfTheDepthKnobComesOutAsItsGestureWhileAudioPlays) {
    // Up from the middle of the DEPTH knob, 10 px at a time.
    const Outcome o = edit(std::string(KORVEL_CLAP_PATH) + " 6", [] {
        drag_in_editor({{133, 158}, {133, 148}, {133, 138}, {133, 128}, {133, 118}, {133, 108}});
    });
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    ASSERT_GE(o.lines.size(), 5u);
    EXPECT_EQ(o.lines.front(), "editor open at 1180 x 760");

    // Between those two lines only the drag: its begin, its values and its end.
    const std::vector<std::string> drag(o.lines.begin() + 1, o.lines.end() - 1);
    EXPECT_EQ(drag.front(), "gesture begin depth");
    EXPECT_EQ(drag.back(), "gesture end depth");
    double last = 6.0;  // Depth's default; up is more
    for (size_t i = 1; i + 1 < drag.size(); ++i) {
        const double db = number_in(drag[i], "value depth ", " dB");
        ASSERT_GE(db, 0) << drag[i];
        EXPECT_GE(db, last) << drag[i];
        EXPECT_LE(db, 20.0) << drag[i];
        last = db;
    }
    EXPECT_GT(last, 6.0);

    // Whole blocks of 512 frames, and no faster than real time at 48 kHz.
    const long long frames = processed_frames(o);
    EXPECT_GT(frames, 0) << o.lines.back();
    EXPECT_EQ(frames % 512, 0);
    EXPECT_LE(frames, static_cast<long long>(o.wall.count() * 48000) + 512);
}

// A 440 Hz sine on every channel.
dsp::WavData tone(uint32_t rate, uint16_t channels, size_t frames) {
    dsp::WavData wav;
    wav.sample_rate = rate;
    wav.channels = channels;
    for (size_t n = 0; n < frames; ++n) {
        const auto x = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * n / rate));
        for (uint16_t c = 0; c < channels; ++c) wav.samples.push_back(x);
    }
    return wav;
}

TEST_F(EditEndToEnd, LoopsTheWavFileGivenWithInput) {
    constexpr size_t FRAMES = 4410;  // 0.1 s at 44.1 kHz
    ASSERT_TRUE(dsp::save_wav(path("short.wav").c_str(), tone(44100, 1, FRAMES)));
    const Outcome o = edit("--input " + path("short.wav") + " " + KORVEL_CLAP_PATH + " 2");
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    ASSERT_EQ(o.lines.size(), 2u);
    EXPECT_EQ(o.lines[0], "editor open at 1180 x 760");
    // Two seconds of a tenth of a second's file: it played past its end, looped.
    const long long frames = processed_frames(o);
    EXPECT_GT(frames, static_cast<long long>(FRAMES)) << o.lines.back();
    EXPECT_LE(frames, static_cast<long long>(o.wall.count() * 44100) + 512);
}

TEST_F(EditEndToEnd, RefusesInputItCannotPlayWithoutOpeningTheEditor) {
    ASSERT_TRUE(dsp::save_wav(path("8k.wav").c_str(), tone(8000, 1, 800)));
    ASSERT_TRUE(dsp::save_wav(path("three.wav").c_str(), tone(48000, 3, 480)));
    ASSERT_TRUE(dsp::save_wav(path("empty.wav").c_str(), tone(48000, 2, 0)));
    std::ofstream(path("text.wav")) << "not a wave file";
    const std::string plugin = KORVEL_CLAP_PATH;
    struct Case {
        std::string args;
        int code;
        std::string err;
    } cases[] = {
        {"--input " + path("missing.wav") + " " + plugin, 1,
         "korvel-host edit: " + path("missing.wav") + ": "},
        {"--input " + path("text.wav") + " " + plugin, 1,
         "korvel-host edit: " + path("text.wav") + ": "},
        {"--input " + path("empty.wav") + " " + plugin, 1, "the file holds no audio"},
        {"--input " + path("8k.wav") + " " + plugin, 2,
         "korvel-host edit: " + path("8k.wav") + ": the plug-in refuses 8000 Hz with 1 channel"},
        {"--input " + path("three.wav") + " " + plugin, 2,
         "korvel-host edit: " + path("three.wav") + ": the plug-in takes no 3-channel audio"},
        {plugin + " soon", 2, "korvel-host edit: SECONDS takes a positive number up to 10000000"},
        {plugin + " --input", 2, "korvel-host edit: --input lacks its file"},
    };
    for (const Case& c : cases) {
        const Outcome o = edit(c.args);
        EXPECT_EQ(o.code, c.code) << c.args << "\n" << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << "\n" << o.err;
        EXPECT_TRUE(o.lines.empty()) << c.args << "\n" << o.lines.front();
    }
}

TEST_F(EditEndToEnd, HelpSaysWhatItPlaysAndPrints) {
    const Outcome o = edit("--help");
    ASSERT_EQ(o.code, 0) << o.err;
    std::string text;
    for (const std::string& line : o.lines) text += line + "\n";
    for (const char* part :
         {"demonstration signal of scripts/demo", "--input FILE", "looped", "512-frame blocks",
          "gesture begin ID", "value ID TEXT", "gesture end ID", "processed N frames"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

}  // namespace
