#include <gtest/gtest.h>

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
    // Runs until both have fired a few times. Periods are lower bounds: a loaded machine may
    // run late but never early, so the upper bounds follow the time the loop really ran.
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::duration{};
    while ((fast < 8 || slow < 2) && elapsed < 10s) {
        loop.run_for(10ms);
        elapsed = std::chrono::steady_clock::now() - start;
    }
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

}  // namespace
