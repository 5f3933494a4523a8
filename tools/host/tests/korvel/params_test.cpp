/*
 * Checks the plug-in's 30 parameters against the PARAMS table: ids, names, groups, range, flags,
 * defaults and default texts, and text-to-value conversion in both directions. It then checks that
 * values set by a flush, inactive or active, match those set by events during process; that events
 * outside the core space are ignored; and that passing null cookies leaves the output unchanged.
 * Expected ids are derived with param_id from the text ids, so the table and the hash together
 * define the ids the host should see.
 */
#include <cmath>
#include <random>
#include <set>

#include "clap_host/events.h"
#include "korvel_fixture.h"

namespace korvel_test {
namespace {

// One expected parameter: its text id, display name, module path (empty for top level), the text
// of its default, that default as a 0..1 value, and whether it should carry CLAP_PARAM_IS_STEPPED.
// Several defaults are written as fourth roots of ratios; depth's 6.0 / 20 is 0.3.
struct ParamWant {
    const char* id;
    const char* name;
    const char* module;
    const char* default_text;
    double default_normalised;
    bool stepped;
};

// Host order, names, groups and default texts of the 30 parameters.
const ParamWant PARAMS[] = {
    {"depth", "Depth", "", "6 dB", 6.0 / 20, false},
    {"sharpness", "Sharpness", "", "40 %", 0.4, false},
    {"threshold", "Threshold", "", "3 dB", 3.0 / 18, false},
    {"ratio", "Ratio", "", "\u221e:1", 1.0, false},
    {"knee", "Knee", "", "Soft", 0.0, true},
    {"attack", "Attack", "", "5 ms", std::pow(4.0 / 199, 0.25), false},
    {"release", "Release", "", "80 ms", std::pow(70.0 / 990, 0.25), false},
    {"transient-guard", "Transient guard", "", "30 %", 0.3, false},
    {"low", "Low frequency", "", "200 Hz", std::pow(180.0 / 19979, 0.25), false},
    {"high", "High frequency", "", "16000 Hz", std::pow(15979.0 / 19979, 0.25), false},
    {"mix", "Mix", "", "100 %", 1.0, false},
    {"output", "Output", "", "0 dB", 0.5, false},
    {"tone-guard", "Tone guard", "", "0 %", 0.0, false},
    {"bypass", "Bypass", "", "Off", 0.0, true},
    {"enabled_1", "Enabled", "Focus 1", "0", 0.0, false},
    {"frequency_1", "Frequency", "Focus 1", "2000 Hz", std::pow(1980.0 / 19980, 0.25), false},
    {"width_1", "Width", "Focus 1", "0.5 oct", 0.45 / 1.95, false},
    {"sensitivity_1", "Sensitivity", "Focus 1", "0 dB", 0.5, false},
    {"enabled_2", "Enabled", "Focus 2", "0", 0.0, false},
    {"frequency_2", "Frequency", "Focus 2", "2000 Hz", std::pow(1980.0 / 19980, 0.25), false},
    {"width_2", "Width", "Focus 2", "0.5 oct", 0.45 / 1.95, false},
    {"sensitivity_2", "Sensitivity", "Focus 2", "0 dB", 0.5, false},
    {"enabled_3", "Enabled", "Focus 3", "0", 0.0, false},
    {"frequency_3", "Frequency", "Focus 3", "2000 Hz", std::pow(1980.0 / 19980, 0.25), false},
    {"width_3", "Width", "Focus 3", "0.5 oct", 0.45 / 1.95, false},
    {"sensitivity_3", "Sensitivity", "Focus 3", "0 dB", 0.5, false},
    {"enabled_4", "Enabled", "Focus 4", "0", 0.0, false},
    {"frequency_4", "Frequency", "Focus 4", "2000 Hz", std::pow(1980.0 / 19980, 0.25), false},
    {"width_4", "Width", "Focus 4", "0.5 oct", 0.45 / 1.95, false},
    {"sensitivity_4", "Sensitivity", "Focus 4", "0 dB", 0.5, false},
};

TEST_F(Korvel, ParameterInfoFollowsTheRules) {
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    const auto infos = instance->param_infos();
    // The parameters must come in table order, so the entry at each index is compared with PARAMS
    // at the same index.
    ASSERT_EQ(infos.size(), std::size(PARAMS));
    std::set<clap_id> ids;
    int bypasses = 0;
    for (size_t i = 0; i < infos.size(); ++i) {
        const clap_param_info_t& info = infos[i];
        const ParamWant& want = PARAMS[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(info.id, param_id(want.id));
        EXPECT_NE(info.id, CLAP_INVALID_ID);
        // insert returns false in .second for an id already seen, which catches two parameters
        // with the same hash.
        EXPECT_TRUE(ids.insert(info.id).second);
        EXPECT_STREQ(info.name, want.name);
        EXPECT_STREQ(info.module, want.module);
        // Every range is normalised to 0..1, which is why PARAMS stores normalised defaults.
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        EXPECT_NEAR(info.default_value, want.default_normalised, 1e-6);
        EXPECT_LE(info.min_value, info.default_value);
        EXPECT_LE(info.default_value, info.max_value);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_MODULATABLE);
        EXPECT_FALSE(info.flags & CLAP_PARAM_IS_READONLY);
        // Comparing as bools makes a stepped flag on a continuous parameter fail just as a missing
        // one does.
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, want.stepped);
        const bool bypass = info.flags & CLAP_PARAM_IS_BYPASS;
        EXPECT_EQ(bypass, std::string(want.id) == "bypass");
        bypasses += bypass;
        // An enum parameter must also be stepped; none is required to be an enum.
        if (info.flags & CLAP_PARAM_IS_ENUM) {
            EXPECT_TRUE(info.flags & CLAP_PARAM_IS_STEPPED);
        }
        const std::string module = info.module;
        // Module paths are slash-separated groups such as "Focus 1", so a leading, trailing or
        // doubled slash would create an empty group.
        EXPECT_TRUE(module.empty() || (module.front() != '/' && module.back() != '/'));
        EXPECT_EQ(module.find("//"), std::string::npos);
    }
    // Exactly one parameter, "bypass", may carry the bypass flag.
    EXPECT_EQ(bypasses, 1);
    expect_clean_host(*instance);
}

TEST_F(Korvel, StartsAtTheDefaultsWithTheirTexts) {
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    for (const clap_param_info_t& info : instance->param_infos()) {
        // Entries are found by id rather than by index, so this test does not depend on the order
        // checked above.
        const auto want =
            std::find_if(std::begin(PARAMS), std::end(PARAMS),
                         [&](const ParamWant& p) { return param_id(p.id) == info.id; });
        ASSERT_NE(want, std::end(PARAMS));
        SCOPED_TRACE(want->id);
        EXPECT_EQ(instance->param_value(info.id), info.default_value);
        // Formatting the default must give the table's text exactly, for example "6 dB" for depth.
        EXPECT_EQ(instance->value_text(info.id, info.default_value), want->default_text);
    }
}

TEST_F(Korvel, TextsConvertBothWays) {
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    for (const clap_param_info_t& info : instance->param_infos()) {
        SCOPED_TRACE(info.name);
        for (double value : {0.0, 0.125, 0.5, 0.8, 1.0}) {
            // Stepped parameters only take whole values, so for them only 0.0 and 1.0 are tried.
            if ((info.flags & CLAP_PARAM_IS_STEPPED) && value != std::round(value)) continue;
            const auto text = instance->value_text(info.id, value);
            ASSERT_TRUE(text.has_value()) << value;
            const auto back = instance->text_value(info.id, *text);
            ASSERT_TRUE(back.has_value()) << *text;
            // Texts round their values, so the text of the value read back is the stable form.
            EXPECT_EQ(instance->value_text(info.id, *back), text) << value;
            // The Focus switches round to their step of 1 and Ratio texts keep one decimal.
            const std::string name = info.name;
            if (name != "Enabled" && name != "Ratio") {
                EXPECT_NEAR(*back, value, 0.01) << *text;
            }
        }
    }
    // "4:1" must parse to a value that renders back with one decimal as "4.0:1".
    const auto four = instance->text_value(param_id("ratio"), "4:1");
    ASSERT_TRUE(four.has_value());
    EXPECT_NEAR(*four, std::pow(3.0 / 19, 0.35355338), 1e-6);
    EXPECT_EQ(instance->value_text(param_id("ratio"), *four), "4.0:1");
    // "inf" parses to 1.0, the value whose default text is "∞:1".
    EXPECT_EQ(instance->text_value(param_id("ratio"), "inf"), 1.0);
    // Text that is not a number must be refused rather than read as 0.
    EXPECT_EQ(instance->text_value(param_id("depth"), "abc"), std::nullopt);
    EXPECT_EQ(instance->value_text(param_id("bypass"), 1.0), "On");
    // Bypass text parsing ignores surrounding spaces and letter case, so " TRUE " means on.
    EXPECT_EQ(instance->text_value(param_id("bypass"), " TRUE "), 1.0);
    EXPECT_EQ(instance->text_value(param_id("bypass"), "Off"), 0.0);
    EXPECT_EQ(instance->text_value(param_id("bypass"), "banana"), std::nullopt);
    EXPECT_EQ(instance->value_text(param_id("knee"), 1.0), "Hard");
    // Four bytes would hold a short text, so the false result must come from the invalid id, not
    // from the buffer size.
    char tiny[4];
    EXPECT_FALSE(instance->params()->value_to_text(instance->plugin(), CLAP_INVALID_ID, 0.5, tiny,
                                                   sizeof tiny));
}

// Random normalised values for every parameter, all at one frame.
std::vector<ParamPoint> random_values(const Instance& instance, uint32_t seed, uint64_t frame) {
    std::minstd_rand random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<ParamPoint> points;
    for (const clap_param_info_t& info : instance.param_infos()) {
        // Scaled by max_value, which is 1.0 for every parameter here, so values stay within 0..1.
        double value = unit(random) * info.max_value;
        // Stepped values are rounded so they land on 0 or 1.
        if (info.flags & CLAP_PARAM_IS_STEPPED) value = std::round(value);
        // Bypass would hide the rest; keep it off so the values matter.
        if (info.flags & CLAP_PARAM_IS_BYPASS) value = 0;
        // All points share one frame, so a single flush or the first block delivers every value
        // together.
        points.push_back({frame, info.id, value});
    }
    return points;
}

TEST_F(Korvel, FlushAndProcessSetTheSameValues) {
    auto flushed = make();
    // One instance is flushed while inactive, one is flushed while active, and one receives the
    // same values as automation during process.
    auto processed = make_active(48000, 256);
    auto active_flushed = make_active(48000, 256);
    ASSERT_TRUE(flushed && processed && active_flushed);
    const std::vector<ParamPoint> points = random_values(*flushed, 42, 0);

    korvel_host::InputEvents events;
    for (const ParamPoint& p : points) {
        // The list takes the event header, and the plug-in reads the whole event from it through
        // the header's size.
        events.push(korvel_host::param_value_event(0, p.id, p.value).header);
    }
    korvel_host::OutputEvents out;
    flushed->flush(events, out);
    active_flushed->flush(events, out);
    ProcessOptions options;
    options.block_size = 256;
    options.automation = points;
    // All automation sits at frame 0 of a single 256-frame block.
    run(*processed, test_signal(2, 256, 48000), options);

    // Values are rounded through their plain form and step, so compare the three paths.
    int moved = 0;
    for (const clap_param_info_t& info : processed->param_infos()) {
        const auto want = processed->param_value(info.id);
        ASSERT_TRUE(want.has_value());
        moved += *want != info.default_value;
        EXPECT_EQ(flushed->param_value(info.id), want) << info.name;
        EXPECT_EQ(active_flushed->param_value(info.id), want) << info.name;
    }
    // At least 20 of the 30 values must differ from their defaults, so the comparison is not
    // merely of untouched defaults.
    EXPECT_GE(moved, 20);
    expect_clean_host(*flushed);
    expect_clean_host(*processed);
    expect_clean_host(*active_flushed);
}

TEST_F(Korvel, IgnoresParameterEventsOfOtherSpaces) {
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    korvel_host::InputEvents events;
    auto event = korvel_host::param_value_event(0, param_id("depth"), 1.0);
    // Any space id other than the core one, which is 0, marks an event the plug-in must not read
    // as a parameter value.
    event.header.space_id = 1;
    events.push(event.header);
    korvel_host::OutputEvents out;
    instance->flush(events, out);
    // Depth stays at its default of 6.0 / 20 = 0.3.
    EXPECT_NEAR(*instance->param_value(param_id("depth")), 0.3, 1e-6);
}

TEST_F(Korvel, CookiesOrNoneGiveTheSameOutput) {
    auto with = make_active(48000, 512);
    auto without = make_active(48000, 512);
    ASSERT_TRUE(with && without);
    ProcessOptions options;
    // Random values for every parameter arrive at frame 1000, inside the first second of input.
    options.automation = random_values(*with, 7, 1000);
    const Signal input = test_signal(2, 48000, 48000);
    options.null_cookies = true;
    const Signal a = run(*without, input, options);
    options.null_cookies = false;
    const Signal b = run(*with, input, options);
    // Both instances start fresh with the same input and automation, so the outputs must match bit
    // for bit.
    EXPECT_EQ(a.channels, b.channels);
}

}  // namespace
}  // namespace korvel_test
