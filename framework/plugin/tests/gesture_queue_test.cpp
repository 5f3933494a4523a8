/*
 * Tests a fixed-capacity event queue: events come out in push order, a push into a full queue is
 * refused, and a consumer can read an event in place through next_unread or front before
 * drop_front or pop removes it.
 */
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
    // Four events fill a queue of capacity four, so the fifth push returns false and nothing is
    // overwritten.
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

TEST(GestureQueue, ReadEventsStayFirstInLineUntilDropped) {
    GestureQueue<4> queue;
    using K = GestureEvent::Kind;
    EXPECT_EQ(queue.front(), nullptr);
    EXPECT_EQ(queue.next_unread(), nullptr);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(queue.push({K::Value, i, 0}));
    for (std::uint32_t i = 0; i < 3; ++i) {
        GestureEvent* e = queue.next_unread();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->param_index, i);
        // The write lands in the queued event itself, as the front checks below show.
        e->host_value = 10.0 + i;  // the consumer's note, kept with the event
    }
    EXPECT_EQ(queue.next_unread(), nullptr);  // each event is read once
    // Read events still take their room.
    EXPECT_TRUE(queue.push({K::End, 3, 0}));
    // Three read events plus the End fill all four slots.
    EXPECT_FALSE(queue.push({K::End, 4, 0}));
    for (std::uint32_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(queue.front());
        EXPECT_EQ(queue.front()->param_index, i);
        EXPECT_EQ(queue.front()->host_value, 10.0 + i);
        queue.drop_front();
    }
    // Events let go unread are never read.
    GestureEvent e;
    // pop removes events whether read or not; event 3, popped without being read, is never offered
    // by next_unread afterwards.
    ASSERT_TRUE(queue.pop(e));
    EXPECT_EQ(e.param_index, 2u);
    ASSERT_TRUE(queue.pop(e));
    EXPECT_EQ(e.param_index, 3u);
    EXPECT_EQ(queue.next_unread(), nullptr);
    EXPECT_TRUE(queue.push({K::Begin, 5, 0}));
    // The new event is both the next unread and still the front after being read.
    ASSERT_TRUE(queue.next_unread());
    EXPECT_EQ(queue.front()->param_index, 5u);
}

}  // namespace
}  // namespace fw
