#include "framework/gesture_queue.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(GestureQueue, KeepsOrderAndRefusesWhenFull) {
    GestureQueue<4> queue;
    using K = GestureEvent::Kind;
    EXPECT_TRUE(queue.push({K::Begin, 3, 0}));
    EXPECT_TRUE(queue.push({K::Value, 3, 0.25f}));
    EXPECT_TRUE(queue.push({K::Value, 3, 0.5f}));
    EXPECT_TRUE(queue.push({K::End, 3, 0}));
    EXPECT_FALSE(queue.push({K::Begin, 4, 0}));
    GestureEvent e;
    for (K kind : {K::Begin, K::Value, K::Value, K::End}) {
        ASSERT_TRUE(queue.pop(e));
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.param_index, 3u);
    }
    EXPECT_FALSE(queue.pop(e));
    EXPECT_TRUE(queue.push({K::Begin, 4, 0}));  // wraps around
    ASSERT_TRUE(queue.pop(e));
    EXPECT_EQ(e.param_index, 4u);
}

}  // namespace
}  // namespace fw
