/*
 * Checks read_settings, which turns KorvelParams into the engine's Settings. Defaults must agree
 * with a default Settings, and each field must follow its own parameter. The low and high band
 * limits are put in order, and a band's enabled flag follows a 0.5 threshold. Out-of-range values
 * are passed on for validate to catch, and modulation is included in what is read.
 */
#include "korvel/read_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvel {
namespace {

TEST(ReadSettings, DefaultsAreTheEngineDefaults) {
    KorvelParams params;
    const Settings s = read_settings(params);
    // A default-constructed Settings holds the engine's own defaults. Every field must match it,
    // and the result must validate.
    const Settings d;
    EXPECT_EQ(s.depth, d.depth);
    EXPECT_EQ(s.sharpness, d.sharpness);
    EXPECT_EQ(s.threshold, d.threshold);
    EXPECT_EQ(s.ratio, d.ratio);
    EXPECT_EQ(s.attack, d.attack);
    EXPECT_EQ(s.release, d.release);
    EXPECT_EQ(s.transient_guard, d.transient_guard);
    EXPECT_EQ(s.low, d.low);
    EXPECT_EQ(s.high, d.high);
    EXPECT_EQ(s.mix, d.mix);
    EXPECT_EQ(s.output, d.output);
    EXPECT_EQ(s.tone_guard, d.tone_guard);
    EXPECT_EQ(s.focus, d.focus);
    EXPECT_EQ(s.knee, d.knee);
    EXPECT_EQ(s.bypass, d.bypass);
    EXPECT_TRUE(s.validate());
}

TEST(ReadSettings, CopiesEveryFieldFromItsParameter) {
    KorvelParams params;
    params.depth.set_plain(12);
    params.sharpness.set_plain(55);
    params.threshold.set_plain(9);
    params.ratio.set_plain(4);
    params.attack.set_plain(20);
    params.release.set_plain(300);
    params.transient_guard.set_plain(70);
    params.mix.set_plain(50);
    params.output.set_plain(-3);
    params.tone_guard.set_plain(25);
    // Knee is set by index and bypass by value; index 1 must map to Knee::Hard.
    params.knee.set_index(1);
    params.bypass.set_value(true);
    for (std::size_t i = 0; i < 4; ++i) {
        params.focus[i].frequency.set_plain(100.0f * static_cast<float>(i + 1));
        params.focus[i].width.set_plain(0.1f * static_cast<float>(i + 1));
        params.focus[i].sensitivity.set_plain(-1.0f - static_cast<float>(i));
    }
    // Only the band at index 2 is switched on, so the other three must read as off.
    params.focus[2].enabled.set_plain(1);
    const Settings s = read_settings(params);
    EXPECT_EQ(s.depth, 12);
    EXPECT_EQ(s.sharpness, 55);
    EXPECT_EQ(s.threshold, 9);
    EXPECT_EQ(s.ratio, 4);
    EXPECT_EQ(s.attack, 20);
    EXPECT_EQ(s.release, 300);
    EXPECT_EQ(s.transient_guard, 70);
    EXPECT_EQ(s.mix, 50);
    EXPECT_EQ(s.output, -3);
    EXPECT_EQ(s.tone_guard, 25);
    EXPECT_EQ(s.knee, Knee::Hard);
    EXPECT_TRUE(s.bypass);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.focus[i].frequency, 100.0f * static_cast<float>(i + 1));
        EXPECT_EQ(s.focus[i].width, 0.1f * static_cast<float>(i + 1));
        EXPECT_EQ(s.focus[i].sensitivity, -1.0f - static_cast<float>(i));
        EXPECT_EQ(s.focus[i].enabled, i == 2);
    }
}

TEST(ReadSettings, RepairsTheBandLimitOrderOnly) {
    struct Case {
        float low;
        float high;
        float expected_low;
    };
    const float nan = std::nanf("");
    // When low is not below high, low becomes high - 1 but never under 20. So 500/400 gives 399,
    // 19999/20.5 gives 19.5 raised to 20, and 30000/21 gives 20. Equal limits of 20 cannot move
    // down and stay equal. A NaN low fails the comparison and passes through. High is never
    // changed.
    for (const Case& c : {Case{500, 400, 399}, Case{19999, 20.5f, 20}, Case{20, 20, 20},
                          Case{200, 16000, 200}, Case{30000, 21, 20}, Case{nan, 400, nan}}) {
        KorvelParams params;
        params.low.set_plain(c.low);
        params.high.set_plain(c.high);
        const Settings s = read_settings(params);
        if (std::isnan(c.expected_low)) {
            EXPECT_TRUE(std::isnan(s.low));
        } else {
            EXPECT_EQ(s.low, c.expected_low) << c.low << " " << c.high;
        }
        EXPECT_EQ(s.high, c.high);
    }
    KorvelParams same;
    same.low.set_plain(20);
    same.high.set_plain(20);
    // Because 20/20 stays equal, validate reports kLowNotBelowHigh.
    EXPECT_STREQ(read_settings(same).validate().error(), kLowNotBelowHigh);
}

TEST(ReadSettings, EnabledFromHalfAndValuesPassUnclamped) {
    struct Case {
        float enabled;
        bool on;
    };
    // 0.49999997 is the largest float under 0.5 and reads as off. NaN fails the comparison and
    // also reads as off. 2.0 reads as on, since no range check is applied.
    for (const Case& c : {Case{0.5f, true}, Case{0.49999997f, false}, Case{0.7f, true},
                          Case{std::nanf(""), false}, Case{2.0f, true}}) {
        KorvelParams params;
        params.focus[2].enabled.set_plain(c.enabled);
        EXPECT_EQ(read_settings(params).focus[2].enabled, c.on) << c.enabled;
    }
    KorvelParams params;
    // Depth 40 is copied unclamped, so catching it is left to validate.
    params.depth.set_plain(40);
    EXPECT_EQ(read_settings(params).depth, 40);
    EXPECT_FALSE(read_settings(params).validate());
}

TEST(ReadSettings, SeesModulatedValues) {
    KorvelParams params;
    // Mix defaults to normalized 1.0. A modulation of -0.5 brings it to 0.5, which is 50 on the
    // linear 0..100 range.
    params.mix.set_modulation(-0.5f);
    EXPECT_EQ(read_settings(params).mix, 50);
}

}  // namespace
}  // namespace korvel
