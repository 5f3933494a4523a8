#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "clap_host/main_loop.h"

namespace {

using namespace std::chrono_literals;

TEST(MainLoop, TimersFireEveryPeriodOnTheLoopThread) {
    korvel_host::MainLoop loop;
    const auto main = std::this_thread::get_id();
    int fast = 0;
    int slow = 0;
    bool off_thread = false;
    const clap_id a = loop.add_timer(10, [&](clap_id) {
        ++fast;
        off_thread |= std::this_thread::get_id() != main;
    });
    const clap_id b = loop.add_timer(50, [&](clap_id) { ++slow; });
    EXPECT_NE(a, b);
    const auto start = std::chrono::steady_clock::now();
    loop.run_for(210ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Periods are lower bounds; a loaded machine may run late but never early, so the upper
    // bounds follow the time the loop really ran.
    EXPECT_GE(fast, 8);
    EXPECT_LE(fast, elapsed / 10ms + 1);
    EXPECT_GE(slow, 2);
    EXPECT_LE(slow, elapsed / 50ms + 1);
    EXPECT_FALSE(off_thread);
    EXPECT_TRUE(loop.remove_timer(a));
    EXPECT_FALSE(loop.remove_timer(a));
    const int stopped = fast;
    loop.run_for(30ms);
    EXPECT_EQ(fast, stopped);
}

TEST(MainLoop, TimerMayRemoveItselfFromItsCallback) {
    korvel_host::MainLoop loop;
    int fired = 0;
    loop.add_timer(1, [&](clap_id id) {
        ++fired;
        loop.remove_timer(id);
    });
    loop.run_for(20ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(loop.timer_count(), 0u);
}

TEST(MainLoop, FdCallbacksAreLevelTriggeredAndFollowTheirFlags) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    korvel_host::MainLoop loop;
    int reads = 0;
    int writes = 0;
    EXPECT_TRUE(loop.add_fd(fds[0], CLAP_POSIX_FD_READ, [&](int, clap_posix_fd_flags_t flags) {
        if (flags & CLAP_POSIX_FD_READ) ++reads;
    }));
    EXPECT_FALSE(loop.add_fd(fds[0], CLAP_POSIX_FD_READ, [](int, clap_posix_fd_flags_t) {}));
    EXPECT_TRUE(loop.add_fd(fds[1], 0, [&](int, clap_posix_fd_flags_t flags) {
        if (flags & CLAP_POSIX_FD_WRITE) ++writes;
    }));

    loop.run_once(5ms);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(writes, 0);

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.run_once(5ms);
    loop.run_once(5ms);
    EXPECT_EQ(reads, 2);  // not read yet, so still ready

    EXPECT_TRUE(loop.modify_fd(fds[1], CLAP_POSIX_FD_WRITE));
    loop.run_once(5ms);
    EXPECT_EQ(writes, 1);

    EXPECT_TRUE(loop.remove_fd(fds[0]));
    EXPECT_TRUE(loop.remove_fd(fds[1]));
    loop.run_once(5ms);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(loop.fd_count(), 0u);
    close(fds[0]);
    close(fds[1]);
}

TEST(MainLoop, PollWakesForAnFdBeforeTheTimeout) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    korvel_host::MainLoop loop;
    bool ready = false;
    loop.add_fd(fds[0], CLAP_POSIX_FD_READ, [&](int, clap_posix_fd_flags_t) { ready = true; });
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    const auto start = korvel_host::MainLoop::Clock::now();
    loop.run_once(5000ms);
    writer.join();
    EXPECT_TRUE(ready);
    EXPECT_LT(korvel_host::MainLoop::Clock::now() - start, 2000ms);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
