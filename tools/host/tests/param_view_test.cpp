/*
 * Tests a view that tracks a plug-in instance's parameter values and open gestures from output
 * events. The view reports which parameters now differ from the plug-in, and it refuses any event
 * that breaks its rules by returning a message that names the fault. Before each test the fixture
 * opens the fixture library and creates an instance from it; each test then builds its own view on
 * that instance.
 */
#include "clap_host/param_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "clap_host/events.h"
#include "clap_host/instance.h"
#include "clap_host/library.h"
#include "fixture_probe.h"

namespace {

using korvel_host::Instance;
using korvel_host::OutputEventRecord;
using korvel_host::ParamView;
using korvel_host::PluginLibrary;

// Short names for the three event types the view reads, so the case tables below stay readable.
constexpr uint16_t BEGIN = CLAP_EVENT_PARAM_GESTURE_BEGIN;
constexpr uint16_t VALUE = CLAP_EVENT_PARAM_VALUE;
constexpr uint16_t END = CLAP_EVENT_PARAM_GESTURE_END;

class ParamViewTest : public testing::Test {
  protected:
    // The library is opened first because the instance is created from it; an ASSERT failure here
    // ends the test before its body runs.
    void SetUp() override {
        auto library = PluginLibrary::open(FIXTURE_PATH);
        ASSERT_TRUE(library.ok()) << library.error();
        library_ = std::move(library.value());
        auto instance = Instance::create(*library_, FIXTURE_PLUGIN_ID);
        ASSERT_TRUE(instance.ok()) << instance.error();
        instance_ = std::move(instance.value());
    }

    // Declared before the instance, so it is destroyed after the instance that was created from
    // it.
    std::unique_ptr<PluginLibrary> library_;
    std::unique_ptr<Instance> instance_;
};

// The value defaults to 0 because gesture begin and end events in these tests carry none.
OutputEventRecord event(uint16_t type, clap_id id, double value = 0) {
    return {0, type, id, value};
}

TEST_F(ParamViewTest, FollowsTheValuesAndGesturesOfEvents) {
    ParamView view(*instance_);
    // The fixture's gain starts at 1 and its misbehave parameter at 0.
    EXPECT_EQ(view.value(FIXTURE_PARAM_GAIN), 1.0);
    EXPECT_EQ(view.value(FIXTURE_PARAM_MISBEHAVE), 0.0);
    // A parameter the plug-in lacks has no value at all, not a zero.
    EXPECT_EQ(view.value(99), std::nullopt);
    EXPECT_TRUE(view.disagreements(*instance_).empty());

    // apply gives nullopt for an accepted event and a message for a refused one.
    EXPECT_EQ(view.apply(event(BEGIN, FIXTURE_PARAM_GAIN)), std::nullopt);
    EXPECT_TRUE(view.in_gesture(FIXTURE_PARAM_GAIN));
    EXPECT_FALSE(view.in_gesture(FIXTURE_PARAM_MISBEHAVE));
    EXPECT_EQ(view.open_gestures(), std::vector<clap_id>{FIXTURE_PARAM_GAIN});
    // Values inside a gesture are taken as they arrive, so after the end the last one, 2.0,
    // stands.
    EXPECT_EQ(view.apply(event(VALUE, FIXTURE_PARAM_GAIN, 1.25)), std::nullopt);
    EXPECT_EQ(view.apply(event(VALUE, FIXTURE_PARAM_GAIN, 2.0)), std::nullopt);
    EXPECT_EQ(view.apply(event(END, FIXTURE_PARAM_GAIN)), std::nullopt);
    EXPECT_FALSE(view.in_gesture(FIXTURE_PARAM_GAIN));
    EXPECT_TRUE(view.open_gestures().empty());
    EXPECT_EQ(view.value(FIXTURE_PARAM_GAIN), 2.0);
    EXPECT_EQ(view.value(FIXTURE_PARAM_MISBEHAVE), 0.0);

    // The plug-in still holds 1: the view and the plug-in disagree until it takes the value.
    EXPECT_EQ(view.disagreements(*instance_), std::vector<clap_id>{FIXTURE_PARAM_GAIN});
    // Flushing a value event into the instance brings the plug-in's gain to 2, which matches the
    // view's value.
    korvel_host::InputEvents set;
    set.push(korvel_host::param_value_event(0, FIXTURE_PARAM_GAIN, 2.0).header);
    korvel_host::OutputEvents out;
    instance_->flush(set, out);
    EXPECT_TRUE(view.disagreements(*instance_).empty());
}

TEST_F(ParamViewTest, NamesTheEventsThatBreakTheRules) {
    struct Case {
        std::vector<OutputEventRecord> before;
        OutputEventRecord breaking;
        const char* fault;
    } cases[] = {
        {{}, event(VALUE, 99, 0.5), "an event for parameter 99, which the plug-in lacks"},
        {{}, event(BEGIN, 99), "an event for parameter 99, which the plug-in lacks"},
        {{event(BEGIN, FIXTURE_PARAM_GAIN)},
         event(BEGIN, FIXTURE_PARAM_GAIN),
         "a second gesture begin for parameter 1"},
        {{}, event(END, FIXTURE_PARAM_GAIN), "a gesture end without a begin for parameter 1"},
        {{event(BEGIN, FIXTURE_PARAM_GAIN), event(END, FIXTURE_PARAM_GAIN)},
         event(END, FIXTURE_PARAM_GAIN),
         "a gesture end without a begin for parameter 1"},
        {{}, event(VALUE, FIXTURE_PARAM_GAIN, 2.5), "a value outside the range of parameter 1"},
        {{}, event(VALUE, FIXTURE_PARAM_GAIN, -0.1), "a value outside the range of parameter 1"},
        {{},
         event(VALUE, FIXTURE_PARAM_GAIN, std::nan("")),
         "a value outside the range of parameter 1"},
    };
    // Each case gets a fresh view, so a gesture opened by one case cannot affect the next.
    for (const Case& c : cases) {
        ParamView view(*instance_);
        // The lead-up events must be accepted, so that only the breaking event is the one refused.
        for (const OutputEventRecord& e : c.before) ASSERT_EQ(view.apply(e), std::nullopt);
        EXPECT_EQ(view.apply(c.breaking), c.fault);
        // A refused value leaves the view as it was.
        EXPECT_EQ(view.value(FIXTURE_PARAM_GAIN), 1.0) << c.fault;
    }
}

}  // namespace
