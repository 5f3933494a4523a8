// The Windows loop: the thread's message loop, with no fds.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "clap_host/host.h"
#include "clap_host/main_loop.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT PING = WM_APP + 7;

// A message-only window of the test's thread that records where its pings arrive.
struct Receiver {
    HWND window = nullptr;
    int pings = 0;
    bool off_thread = false;
    // Each ping takes this long and posts the next one, as an editor that draws slower than its
    // frame timer keeps finding WM_TIMER due; until `busy_until`, so that a loop that never
    // leaves the messages fails the test instead of hanging it.
    std::chrono::milliseconds busy{0};
    std::chrono::steady_clock::time_point busy_until = std::chrono::steady_clock::now() + 5s;
    DWORD thread = GetCurrentThreadId();

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Receiver*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == PING && self != nullptr) {
            ++self->pings;
            self->off_thread |= GetCurrentThreadId() != self->thread;
            if (self->busy.count() > 0 && std::chrono::steady_clock::now() < self->busy_until) {
                std::this_thread::sleep_for(self->busy);
                PostMessageW(hwnd, PING, 0, 0);
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    Receiver() {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = procedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"korvel-loop-test";
        RegisterClassExW(&c);
        window = CreateWindowExW(0, c.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 c.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Receiver() { DestroyWindow(window); }
};

TEST(MainLoop, RefusesFdsAndTheHostOffersNoPosixFdSupport) {
    korvel_host::MainLoop loop;
    EXPECT_FALSE(korvel_host::MainLoop::supports_fds());
    EXPECT_FALSE(loop.add_fd(0, CLAP_POSIX_FD_READ, [](int, clap_posix_fd_flags_t) {}));
    EXPECT_EQ(loop.fd_count(), 0u);
    korvel_host::Host host({.loop = &loop});
    host.set_phase(korvel_host::Phase::inactive);
    EXPECT_EQ(host.clap()->get_extension(host.clap(), CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    EXPECT_NE(host.clap()->get_extension(host.clap(), CLAP_EXT_TIMER_SUPPORT), nullptr);
}

TEST(MainLoop, DispatchesThisThreadsWindowMessages) {
    Receiver receiver;
    ASSERT_NE(receiver.window, nullptr);
    korvel_host::MainLoop loop;
    for (int i = 0; i < 3; ++i) PostMessageW(receiver.window, PING, 0, 0);
    loop.run_once(0ms);
    EXPECT_EQ(receiver.pings, 3);
    EXPECT_FALSE(receiver.off_thread);
}

TEST(MainLoop, AMessageWakesTheLoopBeforeTheTimeout) {
    Receiver receiver;
    ASSERT_NE(receiver.window, nullptr);
    korvel_host::MainLoop loop;
    std::thread sender([&] {
        std::this_thread::sleep_for(20ms);
        PostMessageW(receiver.window, PING, 0, 0);
    });
    const auto start = korvel_host::MainLoop::Clock::now();
    loop.run_once(5000ms);
    const auto elapsed = korvel_host::MainLoop::Clock::now() - start;
    sender.join();
    // Sent from another thread, handled on the loop's.
    EXPECT_EQ(receiver.pings, 1);
    EXPECT_FALSE(receiver.off_thread);
    EXPECT_LT(elapsed, 2000ms);
}

TEST(MainLoop, AWindowThatIsNeverDoneLeavesTheTimersTheirTurn) {
    Receiver receiver;
    ASSERT_NE(receiver.window, nullptr);
    receiver.busy = 5ms;
    korvel_host::MainLoop loop;
    int fired = 0;
    loop.add_timer(20, [&](clap_id) { ++fired; });
    PostMessageW(receiver.window, PING, 0, 0);
    // Runs 200 ms at a time until the timer and the window have both had many turns. Each run
    // ends about on time, one busy message late at most (with room for a loaded machine), and
    // the timer keeps firing.
    const auto start = korvel_host::MainLoop::Clock::now();
    while ((fired < 5 || receiver.pings < 10) &&
           korvel_host::MainLoop::Clock::now() - start < 10s) {
        const auto run = korvel_host::MainLoop::Clock::now();
        loop.run_for(200ms);
        EXPECT_LT(korvel_host::MainLoop::Clock::now() - run, 200ms + 1s);
    }
    receiver.busy = 0ms;
    EXPECT_GE(fired, 5);
    EXPECT_GE(receiver.pings, 10);
}

}  // namespace
