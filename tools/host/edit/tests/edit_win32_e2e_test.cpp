// korvel-host edit on the built korvel.clap under wine: the knob drag of the Linux test, as
// mouse messages posted to the editor's window inside the host's Win32 window.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int code = -1;
    std::vector<std::string> lines;
    std::chrono::duration<double> wall{};
};

std::wstring native(const std::string& text) {
    std::wstring out(text.begin(), text.end());  // the build's paths are ASCII
    for (wchar_t& c : out) {
        if (c == L'/') c = L'\\';
    }
    return out;
}

struct Found {
    DWORD process;
    HWND window;
};

// The top-level korvel-host window of the process.
HWND host_window(DWORD process) {
    Found found{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<Found*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner != f->process || std::wstring(name) != L"korvel-host-parent") return TRUE;
            f->window = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.window;
}

// A press at the first point, moves through the others with the button held, the release at
// the last, each posted to the editor's window with a pause for the editor's frames.
void drag_in_editor(DWORD process, const std::vector<std::pair<int, int>>& path) {
    const HWND host = host_window(process);
    ASSERT_NE(host, nullptr) << "no korvel-host window";
    const HWND editor = GetWindow(host, GW_CHILD);
    ASSERT_NE(editor, nullptr) << "no editor inside the host's window";
    // The real pointer goes along too: wine makes moves of its own from where it is, such as
    // when the editor captures the pointer on the press.
    const auto post = [&](UINT message, WPARAM keys, std::pair<int, int> at) {
        POINT screen{at.first, at.second};
        ClientToScreen(editor, &screen);
        SetCursorPos(screen.x, screen.y);
        PostMessageW(editor, message, keys, MAKELPARAM(at.first, at.second));
        std::this_thread::sleep_for(250ms);
    };
    std::this_thread::sleep_for(500ms);  // the editor's first frames
    post(WM_MOUSEMOVE, 0, path.front());
    post(WM_LBUTTONDOWN, MK_LBUTTON, path.front());
    for (size_t i = 1; i < path.size(); ++i) post(WM_MOUSEMOVE, MK_LBUTTON, path[i]);
    post(WM_LBUTTONUP, 0, path.back());
}

// Runs `korvel-host edit ARGS`; `while_open` runs once the host says the editor is open.
Outcome edit(const std::vector<std::string>& args,
             const std::function<void(DWORD process)>& while_open) {
    Outcome o;
    std::wstring line = L"\"" + native(KORVEL_HOST_PATH) + L"\" edit";
    for (const std::string& a : args) line += L" \"" + native(a) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return o;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(write_end);
    if (started) {
        std::string text;
        char c = 0;
        DWORD n = 0;
        while (ReadFile(read_end, &c, 1, &n, nullptr) && n == 1) {
            if (c == '\r') continue;
            if (c != '\n') {
                text += c;
                continue;
            }
            o.lines.push_back(text);
            if (text.starts_with("editor open at ")) while_open(process.dwProcessId);
            text.clear();
        }
        if (!text.empty()) o.lines.push_back(text);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) o.code = static_cast<int>(code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read_end);
    o.wall = std::chrono::steady_clock::now() - start;
    return o;
}

TEST(EditEndToEnd, ADragOfTheDepthKnobComesOutAsItsGestureWhileAudioPlays) {
    // Up from the middle of the DEPTH knob, 10 px at a time.
    const Outcome o = edit({KORVEL_CLAP_PATH, "8"}, [](DWORD process) {
        drag_in_editor(process,
                       {{133, 158}, {133, 148}, {133, 138}, {133, 128}, {133, 118}, {133, 108}});
    });
    ASSERT_EQ(o.code, 0);
    ASSERT_GE(o.lines.size(), 5u);
    EXPECT_EQ(o.lines.front(), "editor open at 1180 x 760");

    // Between those two lines only the drag: its begin, its values and its end.
    const std::vector<std::string> drag(o.lines.begin() + 1, o.lines.end() - 1);
    EXPECT_EQ(drag.front(), "gesture begin depth");
    EXPECT_EQ(drag.back(), "gesture end depth");
    static const std::regex value("value depth ([0-9.]+) dB");
    double last = 6.0;  // Depth's default; up is more
    for (size_t i = 1; i + 1 < drag.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(drag[i], m, value)) << drag[i];
        const double db = std::stod(m[1]);
        EXPECT_GE(db, last) << drag[i];
        EXPECT_LE(db, 20.0) << drag[i];
        last = db;
    }
    EXPECT_GT(last, 6.0);

    // Whole blocks of 512 frames, and no faster than real time at 48 kHz.
    std::smatch m;
    static const std::regex processed("processed ([0-9]+) frames");
    ASSERT_TRUE(std::regex_match(o.lines.back(), m, processed)) << o.lines.back();
    const long long frames = std::stoll(m[1]);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(frames % 512, 0);
    EXPECT_LE(frames, static_cast<long long>(o.wall.count() * 48000) + 512);
}

}  // namespace
