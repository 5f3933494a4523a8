/*
 * Tests a fixed-size queue whose push_overwrite discards the oldest entry when full: first
 * single-threaded ordering, then a producer thread racing a consumer over large frames to show
 * that each popped frame is whole, in order, and that the last one survives.
 */
#include "framework/overwrite_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace fw {
namespace {

TEST(OverwriteQueue, DropsTheOldestWhenFull) {
    OverwriteQueue<int, 3> queue;
    int v = 0;
    EXPECT_FALSE(queue.pop(v));
    // Four pushes into three slots drop 1, leaving 2, 3 and 4.
    for (int i = 1; i <= 4; ++i) queue.push_overwrite(i);
    for (int expected : {2, 3, 4}) {
        ASSERT_TRUE(queue.pop(v));
        EXPECT_EQ(v, expected);
    }
    EXPECT_FALSE(queue.pop(v));
    queue.push_overwrite(5);
    ASSERT_TRUE(queue.pop(v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(queue.empty());
}

// A payload large enough that a torn copy would show: every word holds the sequence number.
struct Frame {
    std::array<std::uint64_t, 512> words{};
};

TEST(OverwriteQueue, TwoThreadsSeeWholeFramesInOrder) {
    OverwriteQueue<Frame, 3> queue;
    constexpr std::uint64_t kFrames = 200000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        Frame f;
        for (std::uint64_t n = 1; n <= kFrames; ++n) {
            f.words.fill(n);
            queue.push_overwrite(f);
        }
        done.store(true, std::memory_order_release);
    });
    std::uint64_t last = 0;
    std::uint64_t received = 0;
    Frame f;
    for (;;) {
        // done is read before draining, so a drain that starts after seeing it also sees the final
        // push; reading it after the drain could miss that frame.
        const bool finished = done.load(std::memory_order_acquire);
        while (queue.pop(f)) {
            const std::uint64_t n = f.words[0];
            for (std::uint64_t w : f.words) ASSERT_EQ(w, n) << "torn frame";
            ASSERT_GT(n, last) << "out of order or repeated";
            last = n;
            ++received;
        }
        if (finished) break;
    }
    producer.join();
    EXPECT_EQ(last, kFrames);  // the newest frame always arrives
    EXPECT_GT(received, 0u);
}

}  // namespace
}  // namespace fw
