/*
 * Tests parameter definitions: the id hash, linear and skewed ranges with clamping, text
 * conversion in both directions for float parameters, modulation on top of the set value, loading
 * saved values, and the enum and bool variants with their texts and saved forms.
 */
#include "framework/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/param_id.h"

namespace fw {
namespace {

TEST(ParamHash, HashesBytesAndClearsTheTopBit) {
    struct Case {
        const char* id;
        std::uint32_t hash;
    };
    // "bypass" hashes to 0xae18_dbe8 before the top bit is cleared.
    for (const Case& c :
         {Case{"", 0}, Case{"a", 97}, Case{"depth", 95472323}, Case{"transient-guard", 2076591522},
          Case{"bypass", 773352680}, Case{"sensitivity_4", 1226243732}}) {
        // The empty id hashes to 0 and a single byte to its own code, 97 for a.
        EXPECT_EQ(param_hash(c.id), c.hash) << c.id;
    }
}

TEST(Range, NormalisesLinearAndSkewedWithClamping) {
    struct Case {
        Range range;
        float plain;
        float normalized;
    };
    const Range linear = Range::linear(-12, 12);
    const Range skewed = Range::skewed(1, 200, 0.25f);
    for (const Case& c : {Case{linear, -12, 0}, Case{linear, 0, 0.5f}, Case{linear, 12, 1},
                          Case{linear, 30, 1}, Case{linear, -30, 0}, Case{skewed, 1, 0},
                          Case{skewed, 200, 1}, Case{skewed, 5, std::pow(4.0f / 199.0f, 0.25f)}}) {
        EXPECT_FLOAT_EQ(c.range.normalize(c.plain), c.normalized) << c.plain;
    }
    EXPECT_FLOAT_EQ(skewed.unnormalize(skewed.normalize(80)), 80);
    // unnormalize clamps its input to 0..1, so 2 gives the top 200 and -1 the bottom 1.
    EXPECT_FLOAT_EQ(skewed.unnormalize(2), 200);
    EXPECT_FLOAT_EQ(skewed.unnormalize(-1), 1);
    EXPECT_EQ(linear.normalize(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

FloatParam gain() {
    return FloatParam({.name = "Output", .range = Range::linear(-12, 12), .unit = " dB"});
}

TEST(FloatParam, TextsWithAndWithoutStep) {
    FloatParam width(
        {.name = "Width", .range = Range::linear(0.05f, 2), .default_value = 0.5f, .unit = " oct"});
    EXPECT_EQ(width.normalized_to_text(width.default_normalized()), "0.5 oct");
    EXPECT_EQ(width.value_to_text(0.1f), "0.1 oct");
    FloatParam out = gain();
    EXPECT_EQ(out.value_to_text(6), "6 dB");
    EXPECT_EQ(out.value_to_text(-0.25f), "-0.25 dB");

    FloatParam enabled({.name = "Enabled", .range = Range::linear(0, 1), .step = 1.0f});
    // With a step of 1 the value is rounded first: 0.49 gives 0 and 0.5 gives 1.
    EXPECT_EQ(enabled.normalized_to_text(0.49f), "0");
    EXPECT_EQ(enabled.normalized_to_text(0.5f), "1");
    FloatParam fine({.name = "Fine", .range = Range::linear(0, 10), .unit = " s", .step = 0.01f});
    // A step of 0.01 fixes two decimals, so 3.3333 reads 3.33 and the top 10 reads 10.00.
    EXPECT_EQ(fine.value_to_text(3.3333f), "3.33 s");
    EXPECT_EQ(fine.normalized_to_text(1), "10.00 s");
}

TEST(FloatParam, ReadsTextsBack) {
    FloatParam out = gain();
    struct Case {
        const char* text;
        std::optional<float> normalized;
    };
    // For -12..12, 6 normalizes to (6+12)/24 = 0.75. One sign is allowed, and the number must be
    // followed by white space or the end; text after that space is not checked, so 6 dB dB passes
    // while 6dB fails. Values past the range clamp, 1e-50 reads as zero giving 0.5, and inf and
    // nan are refused.
    for (const Case& c :
         {Case{"6 dB", 0.75f}, Case{"  6 dB ", 0.75f}, Case{"6 dB dB", 0.75f}, Case{"-12", 0.0f},
          Case{"40 dB", 1.0f}, Case{"abc", std::nullopt}, Case{"", std::nullopt},
          Case{" dB", std::nullopt}, Case{"6dB", std::nullopt}, Case{"+6", 0.75f},
          Case{"+-6", std::nullopt}, Case{"++6", std::nullopt}, Case{"1e50 dB", 1.0f},
          Case{"-1e50", 0.0f}, Case{"1e-50", 0.5f}, Case{"-1e400", 0.0f}, Case{"inf", std::nullopt},
          Case{"nan", std::nullopt}}) {
        EXPECT_EQ(out.text_to_normalized(c.text), c.normalized) << c.text;
    }
}

TEST(FloatParam, OwnTextFunctionsReplaceTheDefaults) {
    FloatParam p({.name = "Odd",
                  .range = Range::linear(0, 10),
                  .value_to_text = [](float v) { return "v=" + std::to_string(int(v)); },
                  .text_to_value = [](std::string_view t) -> std::optional<float> {
                      return t == "max" ? std::optional<float>(10) : std::nullopt;
                  }});
    EXPECT_EQ(p.normalized_to_text(0.5f), "v=5");
    EXPECT_EQ(p.text_to_normalized("  max "), 1.0f);  // trimmed before the own function
    // Only the own parser runs, so a plain number it does not accept is refused.
    EXPECT_EQ(p.text_to_normalized("5"), std::nullopt);
}

TEST(FloatParam, ModulationSitsOnTopOfTheUnmodulatedValue) {
    FloatParam out = gain();
    out.set_normalized(0.5f);
    // 0.5 plus the offset 0.25 gives 0.75, which is 6 dB.
    out.set_modulation(0.25f);
    EXPECT_FLOAT_EQ(out.value(), 6);
    EXPECT_FLOAT_EQ(out.unmodulated_value(), 0);
    out.set_normalized(0.9f);  // the offset stays and clamps at the top
    // 0.9 + 0.25 = 1.15 clamps to 1, the top 12 dB, while the unmodulated normalized value stays
    // 0.9.
    EXPECT_FLOAT_EQ(out.value(), 12);
    EXPECT_FLOAT_EQ(out.normalized(), 1);
    EXPECT_FLOAT_EQ(out.unmodulated_normalized(), 0.9f);
    EXPECT_EQ(out.saved_value().f32, out.unmodulated_value());
    out.set_modulation(0);
    EXPECT_FLOAT_EQ(out.value(), out.unmodulated_value());
}

TEST(FloatParam, LoadedValuesAreClampedIntoTheRangeOnly) {
    FloatParam out = gain();
    EXPECT_TRUE(out.load_value({.type = SavedValue::Type::F32, .f32 = 30}));
    EXPECT_EQ(out.value(), 12);
    EXPECT_EQ(out.normalized(), 1);
    EXPECT_TRUE(out.load_value({.type = SavedValue::Type::F32, .f32 = -1e30f}));
    EXPECT_EQ(out.value(), -12);
    // A value of another type is refused and leaves the current value as it was.
    EXPECT_FALSE(out.load_value({.type = SavedValue::Type::Bool, .boolean = true}));
    EXPECT_EQ(out.value(), -12);
    // In range: bit for bit, negative zero and the last float below the top included.
    for (float v : {-0.0f, 1.2345678f, std::nextafter(12.0f, 0.0f), -12.0f}) {
        ASSERT_TRUE(out.load_value({.type = SavedValue::Type::F32, .f32 = v}));
        const float got = out.value();
        // Bits are compared because -0.0 equals 0.0 under ==.
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
    }

    FloatParam enabled({.name = "Enabled", .range = Range::linear(0, 1), .step = 1.0f});
    enabled.load_value({.type = SavedValue::Type::F32, .f32 = 0.7f});
    EXPECT_EQ(enabled.value(), 0.7f);  // not rounded to the step
    enabled.set_normalized(0.7f);
    EXPECT_EQ(enabled.value(), 1.0f);  // values the framework computes are rounded
}

TEST(EnumParam, IndexTextsAndSavedForms) {
    EnumParam mode("Mode", {{"Soft", "soft"}, {"Hard", "hard"}}, 0);
    EXPECT_EQ(mode.step_count(), 1u);
    EXPECT_EQ(mode.normalized_to_text(0), "Soft");
    EXPECT_EQ(mode.normalized_to_text(1), "Hard");
    EXPECT_EQ(mode.text_to_normalized(" Hard "), 1.0f);
    // Texts match display names exactly, so the saved id hard is refused.
    EXPECT_EQ(mode.text_to_normalized("hard"), std::nullopt);
    // When entries have saved ids the saved form is the id string.
    EXPECT_EQ(mode.saved_value(), (SavedValue{.type = SavedValue::Type::String, .text = "soft"}));

    struct Case {
        SavedValue value;
        bool taken;
        std::int32_t index;
    };
    // A string loads only on an exact saved id match, an I32 only as an index within 0..1, and an
    // F32 not at all; a refused load keeps index 0.
    for (const Case& c : {Case{{.type = SavedValue::Type::String, .text = "hard"}, true, 1},
                          Case{{.type = SavedValue::Type::String, .text = "Hard"}, false, 0},
                          Case{{.type = SavedValue::Type::I32, .i32 = 1}, true, 1},
                          Case{{.type = SavedValue::Type::I32, .i32 = 2}, false, 0},
                          Case{{.type = SavedValue::Type::I32, .i32 = -1}, false, 0},
                          Case{{.type = SavedValue::Type::F32, .f32 = 1}, false, 0}}) {
        EnumParam p("Mode", {{"Soft", "soft"}, {"Hard", "hard"}}, 0);
        EXPECT_EQ(p.load_value(c.value), c.taken);
        EXPECT_EQ(p.index(), c.index);
    }
    EnumParam plain("Plain", {{"A", ""}, {"B", ""}, {"C", ""}}, 2);
    // With empty saved ids the index itself is saved.
    EXPECT_EQ(plain.saved_value(), (SavedValue{.type = SavedValue::Type::I32, .i32 = 2}));
    // The default index 2 of three entries normalizes to 2 / 2 = 1.
    EXPECT_FLOAT_EQ(plain.default_normalized(), 1.0f);
    plain.set_normalized(0.4f);
    // 0.4 times the two steps is 0.8, which rounds to index 1.
    EXPECT_EQ(plain.index(), 1);
}

TEST(BoolParam, TextsAndModulation) {
    BoolParam bypass("Bypass", false, true);
    EXPECT_TRUE(bypass.is_bypass());
    EXPECT_EQ(bypass.normalized_to_text(0.5f), "Off");
    // The switch point is strictly above 0.5: 0.5 itself is Off.
    EXPECT_EQ(bypass.normalized_to_text(0.51f), "On");
    // Words are matched after trimming and without regard to case.
    for (const char* on : {"on", "ON", " True ", "tRuE", "\ton\n"}) {
        EXPECT_EQ(bypass.text_to_normalized(on), 1.0) << on;
    }
    for (const char* off : {"off", "OFF", " False ", "fAlSe"}) {
        EXPECT_EQ(bypass.text_to_normalized(off), 0.0) << off;
    }
    // Any other text has no value, so the caller sees the refusal.
    for (const char* other : {"yes", "no", "", "  ", "1", "0", "banana", "o n", "offf"}) {
        EXPECT_EQ(bypass.text_to_normalized(other), std::nullopt) << other;
    }
    // An offset of 0.6 lifts the unset value 0 past 0.5, turning the modulated value on.
    bypass.set_modulation(0.6f);
    EXPECT_TRUE(bypass.value());
    EXPECT_FALSE(bypass.unmodulated_value());
    // The saved form is the unmodulated false.
    EXPECT_EQ(bypass.saved_value(), (SavedValue{.type = SavedValue::Type::Bool}));
}

TEST(Texts, TrimRemovesUnicodeWhiteSpace) {
    EXPECT_EQ(trim("\t 4:1 \n"), "4:1");
    EXPECT_EQ(trim("\xc2\xa0"
                   "4\xe2\x80\x89"),
              "4");                                   // no-break and thin space
    EXPECT_EQ(trim("\xe2\x88\x9e"), "\xe2\x88\x9e");  // the infinity sign stays
    EXPECT_EQ(trim("   "), "");
}

}  // namespace
}  // namespace fw
