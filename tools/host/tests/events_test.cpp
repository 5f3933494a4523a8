/*
 * Checks the host's event lists and memory streams through the same CLAP function tables that a
 * plug-in sees. The input list must keep events whole, refuse a push beyond its byte capacity, and
 * sort stably by time. The output list must copy what is pushed and count refusals. The streams
 * must move at most one chunk per call.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "clap_host/events.h"
#include "clap_host/streams.h"

namespace {

TEST(InputEvents, KeepsEventsWholeAndRefusesBeyondCapacity) {
    // The first argument is exactly three value events' worth of bytes, so the fourth push is
    // refused, whatever the 8 allows.
    korvel_host::InputEvents events(3 * sizeof(clap_event_param_value_t), 8);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(events.push(korvel_host::param_value_event(i * 10, 7 + i, 0.5 * i).header));
    }
    EXPECT_FALSE(events.push(korvel_host::param_value_event(40, 1, 1).header));
    const clap_input_events_t* list = events.list();
    ASSERT_EQ(list->size(list), 3u);
    // Index 2 was pushed with i = 2: time 20, id 9, value 1.0.
    const auto* third = reinterpret_cast<const clap_event_param_value_t*>(list->get(list, 2));
    EXPECT_EQ(third->header.size, sizeof(clap_event_param_value_t));
    EXPECT_EQ(third->header.time, 20u);
    EXPECT_EQ(third->param_id, 9u);
    EXPECT_EQ(third->value, 1.0);
    EXPECT_EQ(third->note_id, -1);
    EXPECT_EQ(list->get(list, 3), nullptr);
    // The list pointer stays valid after clear and then reports 0 events.
    events.clear();
    EXPECT_EQ(list->size(list), 0u);
}

TEST(InputEvents, SortByTimeKeepsTheOrderOfEqualTimes) {
    korvel_host::InputEvents events;
    // Events with ids 0 to 4 get these times. A stable sort gives time 0: ids 1, 4; time 2: id 3;
    // time 5: ids 0, 2.
    const uint32_t times[] = {5, 0, 5, 2, 0};
    for (uint32_t i = 0; i < 5; ++i)
        events.push(korvel_host::param_value_event(times[i], i, 0).header);
    events.sort_by_time();
    const clap_input_events_t* list = events.list();
    std::vector<clap_id> ids;
    for (uint32_t i = 0; i < 5; ++i) {
        ids.push_back(
            reinterpret_cast<const clap_event_param_value_t*>(list->get(list, i))->param_id);
    }
    EXPECT_EQ(ids, (std::vector<clap_id>{1, 4, 3, 0, 2}));
}

TEST(OutputEvents, CopiesWhatThePluginPushes) {
    korvel_host::OutputEvents events(1024, 2);
    const clap_output_events_t* list = events.list();
    clap_event_param_gesture_t gesture{};
    gesture.header = {sizeof gesture, 3, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN,
                      0};
    gesture.param_id = 42;
    EXPECT_TRUE(list->try_push(list, &gesture.header));
    gesture.param_id = 0;  // the host must have copied the event
    const auto value = korvel_host::param_value_event(4, 42, 0.25);
    EXPECT_TRUE(list->try_push(list, &value.header));
    // The third push exceeds the count limit of 2, since 1024 bytes still has room, and refused()
    // counts it.
    EXPECT_FALSE(list->try_push(list, &value.header));
    EXPECT_EQ(events.refused(), 1u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(reinterpret_cast<const clap_event_param_gesture_t*>(events.get(0))->param_id, 42u);
    EXPECT_EQ(reinterpret_cast<const clap_event_param_value_t*>(events.get(1))->value, 0.25);
}

TEST(MemoryStreams, MoveAtMostOneChunkPerCall) {
    std::vector<uint8_t> bytes(10);
    std::iota(bytes.begin(), bytes.end(), 0);
    korvel_host::MemoryIStream in(bytes, 3);
    const clap_istream_t* is = in.stream();
    uint8_t buffer[16] = {};
    // With chunk 3, reads return 3, 3, then 2 because only 2 are asked for, then the last 2 bytes,
    // then 0 at the end.
    EXPECT_EQ(is->read(is, buffer, sizeof buffer), 3);
    EXPECT_EQ(is->read(is, buffer + 3, sizeof buffer), 3);
    EXPECT_EQ(is->read(is, buffer + 6, 2), 2);
    EXPECT_EQ(is->read(is, buffer + 8, sizeof buffer), 2);
    EXPECT_EQ(is->read(is, buffer, sizeof buffer), 0);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer));

    korvel_host::MemoryOStream out(4);
    const clap_ostream_t* os = out.stream();
    // A 10-byte write takes only one chunk of 4, so the stream holds bytes 0 to 4 after the second
    // write.
    EXPECT_EQ(os->write(os, bytes.data(), bytes.size()), 4);
    EXPECT_EQ(os->write(os, bytes.data() + 4, 1), 1);
    EXPECT_EQ(out.bytes(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5));
}

}  // namespace
