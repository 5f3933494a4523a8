/*
 * Checks the parameter set that KorvelParams gives the host, and the free functions that format
 * and parse ratio text. It covers the ordered list of thirty entries with their names, groups,
 * step counts, defaults and texts, the value that skewed ranges take at their middle, and how
 * host-typed text is read back. Each test builds its own KorvelParams, so no state carries from
 * one test to the next. List order is part of what is checked: fourteen global parameters come
 * first, then four entries for each focus band.
 */
#include "korvel/korvel_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvel {
namespace {

// One row per parameter: its id, display name and group, the step count the host sees (0 for
// continuous), the default in normalized form, and the texts shown at the default and at
// normalized 0 and 1.
struct Expected {
    const char* id;
    const char* name;
    const char* group;
    std::uint32_t steps;
    float default_normalized;
    const char* default_text;
    const char* min_text;
    const char* max_text;
};

// The skewed defaults below are ((default - minimum) / (maximum - minimum))^factor, worked out
// beforehand in double precision.
TEST(KorvelParams, ListsThirtyParametersWithRangesDefaultsAndTexts) {
    // Rows follow list order. A linear default can be read off its range: Threshold 3 on 0..18
    // gives 3/18. A Ratio default of 1.0 puts the default at the top of the range, so its default
    // and maximum texts match.
    const Expected table[] = {
        {"depth", "Depth", "", 0, 0.3f, "6 dB", "0 dB", "20 dB"},
        {"sharpness", "Sharpness", "", 0, 0.4f, "40 %", "0 %", "100 %"},
        {"threshold", "Threshold", "", 0, 3.0f / 18.0f, "3 dB", "0 dB", "18 dB"},
        {"ratio", "Ratio", "", 0, 1.0f, "\xe2\x88\x9e:1", "1.0:1", "\xe2\x88\x9e:1"},
        {"knee", "Knee", "", 1, 0.0f, "Soft", "Soft", "Hard"},
        {"attack", "Attack", "", 0, 0.37653186f, "5 ms", "1 ms", "200 ms"},
        {"release", "Release", "", 0, 0.51566269f, "80 ms", "10 ms", "1000 ms"},
        {"transient-guard", "Transient guard", "", 0, 0.3f, "30 %", "0 %", "100 %"},
        {"low", "Low frequency", "", 0, 0.30808793f, "200 Hz", "20 Hz", "19999 Hz"},
        {"high", "High frequency", "", 0, 0.94567947f, "16000 Hz", "21 Hz", "20000 Hz"},
        {"mix", "Mix", "", 0, 1.0f, "100 %", "0 %", "100 %"},
        {"output", "Output", "", 0, 0.5f, "0 dB", "-12 dB", "12 dB"},
        {"tone-guard", "Tone guard", "", 0, 0.0f, "0 %", "0 %", "100 %"},
        {"bypass", "Bypass", "", 1, 0.0f, "Off", "Off", "On"},
    };
    KorvelParams params;
    const fw::ParamList list = params.parameter_list();
    // Fourteen global entries plus four bands of four entries each.
    ASSERT_EQ(list.size(), 30u);
    const auto check = [](const fw::ParamEntry& entry, const Expected& e) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(entry.id, e.id);
        EXPECT_EQ(entry.param->name(), e.name);
        EXPECT_EQ(entry.group, e.group);
        EXPECT_EQ(entry.param->step_count(), e.steps);
        EXPECT_NEAR(entry.param->default_normalized(), e.default_normalized, 1e-6f);
        EXPECT_EQ(entry.param->normalized_to_text(entry.param->default_normalized()),
                  e.default_text);
        EXPECT_EQ(entry.param->normalized_to_text(0.0f), e.min_text);
        EXPECT_EQ(entry.param->normalized_to_text(1.0f), e.max_text);
        // Only the entry whose id is bypass may report itself as the bypass parameter.
        EXPECT_EQ(entry.param->is_bypass(), std::string_view(e.id) == "bypass");
    };
    for (std::size_t i = 0; i < 14; ++i) check(list[i], table[i]);
    for (int band = 1; band <= 4; ++band) {
        const std::string n = std::to_string(band);
        const std::string group = "Focus " + n;
        const std::string ids[] = {"enabled_" + n, "frequency_" + n, "width_" + n,
                                   "sensitivity_" + n};
        // The id and group pointers borrow from ids and group. Both live until this band's loop
        // iteration ends, which is after every check has run.
        const Expected focus[] = {
            {ids[0].c_str(), "Enabled", group.c_str(), 0, 0.0f, "0", "0", "1"},
            {ids[1].c_str(), "Frequency", group.c_str(), 0, 0.56107049f, "2000 Hz", "20 Hz",
             "20000 Hz"},
            {ids[2].c_str(), "Width", group.c_str(), 0, 0.45f / 1.95f, "0.5 oct", "0.05 oct",
             "2 oct"},
            {ids[3].c_str(), "Sensitivity", group.c_str(), 0, 0.5f, "0 dB", "-18 dB", "18 dB"},
        };
        // The k-th entry of band b sits at 14 + 4(b - 1) + k. For band 2 Sensitivity that is 14 +
        // 4 + 3 = 21.
        for (std::size_t k = 0; k < 4; ++k) check(list[14 + 4 * (band - 1) + k], focus[k]);
    }
}

// Halfway along a skewed range lies minimum + 0.5^(1 / factor) of the range: a sixteenth for
// the factor 0.25, 0.5^2.8284271 = 0.1407857 for the Ratio's 2^-1.5.
TEST(KorvelParams, SkewedRangesAtTheirMiddle) {
    KorvelParams params;
    struct Case {
        const fw::FloatParam* param;
        float middle;
    };
    // Worked cases: Attack gives 1 + 199/16 = 13.4375 ms. Focus frequency gives 20 + 19980/16 =
    // 1268.75 Hz. Ratio gives 1 + 19 × 0.1407857 ≈ 3.6749. Depth is linear, so the middle of 0..20
    // is 10. The tolerance is relative, 1e-5 of the expected value.
    for (const Case& c : {Case{&params.attack, 13.4375f}, Case{&params.release, 71.875f},
                          Case{&params.low, 1268.6875f}, Case{&params.high, 1269.6875f},
                          Case{&params.focus[3].frequency, 1268.75f},
                          Case{&params.ratio, 3.6749286f}, Case{&params.depth, 10.0f}}) {
        SCOPED_TRACE(c.param->name());
        EXPECT_NEAR(c.param->preview_plain(0.5), c.middle, c.middle * 1e-5f);
    }
}

TEST(KorvelParams, ReadsHostTextsBack) {
    KorvelParams params;
    struct Case {
        fw::Param* param;
        const char* text;
        std::optional<float> normalized;
    };
    // Typed values outside the range clamp rather than fail: 25 on Depth's 0..20 gives 1, and a
    // ratio of 0.5 below the minimum of 1 gives 0. Choice texts must match case exactly, so hard
    // is rejected. Bypass accepts a leading space and false but not no. Unparsable text gives
    // nullopt.
    for (const Case& c :
         {Case{&params.depth, "10 dB", 0.5f}, Case{&params.depth, "25", 1.0f},
          Case{&params.ratio, "\xe2\x88\x9e:1", 1.0f}, Case{&params.ratio, "0.5", 0.0f},
          Case{&params.knee, "Hard", 1.0f}, Case{&params.knee, "hard", std::nullopt},
          Case{&params.bypass, "On", 1.0f}, Case{&params.bypass, " false", 0.0f},
          Case{&params.bypass, "no", std::nullopt}, Case{&params.focus[0].enabled, "1", 1.0f},
          Case{&params.output, "x dB", std::nullopt}}) {
        EXPECT_EQ(c.param->text_to_normalized(c.text), c.normalized) << c.text;
    }
}

// Enabled declares no steps, yet setting 0.6 normalized lands on 1, while a plain value of 0.7 is
// kept as is. Knee starts at Soft, which is normalized 0.
TEST(KorvelParams, SteppedEnabledIsRoundedOnlyWhenTheFrameworkComputesIt) {
    KorvelParams params;
    fw::FloatParam& enabled = params.focus[1].enabled;
    enabled.set_normalized(0.6f);
    EXPECT_EQ(enabled.value(), 1.0f);
    enabled.set_plain(0.7f);
    EXPECT_EQ(enabled.value(), 0.7f);
    EXPECT_EQ(params.knee.normalized(), 0.0f);
    params.knee.set_normalized(1.0f);
    EXPECT_EQ(params.knee.normalized(), 1.0f);
}

TEST(RatioText, FormatsOneDecimalAndInfinity) {
    struct Case {
        float value;
        const char* text;
    };
    // Values of 20 and above share the maximum's text, while 19.99 rounds to 20.0:1 and keeps the
    // numeric form. 3.45f is stored slightly above 3.45, so it rounds up to 3.5. NaN is printed
    // rather than rejected.
    for (const Case& c :
         {Case{20, "\xe2\x88\x9e:1"}, Case{25, "\xe2\x88\x9e:1"}, Case{19.99f, "20.0:1"},
          Case{1, "1.0:1"}, Case{3.5f, "3.5:1"}, Case{4, "4.0:1"}, Case{3.45f, "3.5:1"},
          Case{std::numeric_limits<float>::quiet_NaN(), "NaN:1"}}) {
        EXPECT_EQ(ratio_to_text(c.value), c.text) << c.value;
    }
}

TEST(RatioText, ParsesRatiosAndInfinity) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // Any capitalization of inf is accepted, with surrounding spaces and an optional :1 suffix,
    // but infinity is not. A number may stand alone or be followed by :1. Another denominator such
    // as 4:2 fails, and text after :1, as in 4:1:1, is ignored. No range check is applied, so 0.5
    // and -3 come back as given. The escaped prefix before 2.5:1 is skipped.
    for (const Case& c :
         {Case{"\xe2\x88\x9e:1", 20.0f}, Case{"\xe2\x88\x9e", 20.0f}, Case{" inf ", 20.0f},
          Case{"INF", 20.0f}, Case{"Inf: 1", 20.0f}, Case{"4:1", 4.0f}, Case{"4: 1", 4.0f},
          Case{"4:1:1", 4.0f}, Case{" 4 ", 4.0f},
          Case{"\xc2\xa0"
               "2.5:1",
               2.5f},
          Case{"0.5", 0.5f}, Case{"-3", -3.0f}, Case{"1e1", 10.0f}, Case{"abc", std::nullopt},
          Case{"", std::nullopt}, Case{":1", std::nullopt}, Case{"infinity", std::nullopt},
          Case{"4:2", std::nullopt}}) {
        EXPECT_EQ(text_to_ratio(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace korvel
