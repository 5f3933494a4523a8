/*
 * Checks Settings::validate against a table of single edits to the defaults, the equality of
 * FocusPoints, and the bell curve that focus_curve_db builds from enabled focus points. The
 * validation rows show the check order: control ranges report kInvalidControl, then the band
 * reports kLowNotBelowHigh, then focus points report kInvalidFocus. When several groups are wrong,
 * only the earliest group's message comes back.
 */
#include "korvel/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace korvel {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One row: a label for the trace, an edit applied to default Settings, and the expected error
// text.
struct ValidationCase {
    const char* name;
    std::function<void(Settings&)> edit;
    const char* expected;  // nullptr: accepted
};

TEST(SettingsValidate, ChecksGroupsInOrder) {
    // The ±12 rows and their nextafter neighbours show the output bounds are inclusive: the first
    // float past either end is refused.
    const ValidationCase cases[] = {
        {"defaults", [](Settings&) {}, nullptr},
        {"output -12", [](Settings& s) { s.output = -12.0f; }, nullptr},
        {"output 12", [](Settings& s) { s.output = 12.0f; }, nullptr},
        {"output above 12", [](Settings& s) { s.output = std::nextafter(12.0f, 13.0f); },
         kInvalidControl},
        {"output below -12", [](Settings& s) { s.output = std::nextafter(-12.0f, -13.0f); },
         kInvalidControl},
        {"depth NaN", [](Settings& s) { s.depth = kNaN; }, kInvalidControl},
        {"high infinite", [](Settings& s) { s.high = kInf; }, kInvalidControl},
        {"depth 20.5", [](Settings& s) { s.depth = 20.5f; }, kInvalidControl},
        {"attack 0.5", [](Settings& s) { s.attack = 0.5f; }, kInvalidControl},
        {"release 1001", [](Settings& s) { s.release = 1001.0f; }, kInvalidControl},
        {"tone guard -1", [](Settings& s) { s.tone_guard = -1.0f; }, kInvalidControl},
        {"range ends",
         [](Settings& s) {
             // 20 Hz, 20 kHz and ratio 1 are the extremes still accepted.
             s.low = 20.0f;
             s.high = 20000.0f;
             s.ratio = 1.0f;
         },
         nullptr},
        {"low equals high", [](Settings& s) { s.low = s.high = 1000.0f; }, kLowNotBelowHigh},
        {"low just below high",
         [](Settings& s) {
             s.high = 1000.0f;
             // One float below high is accepted, so the rule is strictly low < high.
             s.low = std::nextafter(1000.0f, 0.0f);
         },
         nullptr},
        {"ratio and band both wrong",
         [](Settings& s) {
             // Ratio 30 fails the controls group, which is reported even though the band is also
             // reversed.
             s.ratio = 30.0f;
             s.low = 5000.0f;
             s.high = 1000.0f;
         },
         kInvalidControl},
        {"band wrong and focus width 3",
         [](Settings& s) {
             s.low = 5000.0f;
             s.high = 1000.0f;
             // The band error wins over this invalid focus width.
             s.focus[1].width = 3.0f;
         },
         kLowNotBelowHigh},
        {"disabled focus width 3", [](Settings& s) { s.focus[2].width = 3.0f; }, kInvalidFocus},
        {"disabled focus at 10 Hz", [](Settings& s) { s.focus[3].frequency = 10.0f; },
         kInvalidFocus},
        {"focus sensitivity -18", [](Settings& s) { s.focus[0].sensitivity = -18.0f; }, nullptr},
        {"focus sensitivity NaN", [](Settings& s) { s.focus[0].sensitivity = kNaN; },
         kInvalidFocus},
        {"focus width 0.05", [](Settings& s) { s.focus[0].width = 0.05f; }, nullptr},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.edit(s);
        const dsp::Status status = s.validate();
        if (c.expected == nullptr) {
            EXPECT_TRUE(status.ok()) << status.error();
        } else {
            ASSERT_FALSE(status.ok());
            // Errors are compared by text, not by pointer.
            EXPECT_EQ(std::string(status.error()), c.expected);
        }
    }
}

// Equality follows IEEE comparison on every field: -0 equals 0, NaN never equals itself, and
// disabled points and the enabled flag both take part.
TEST(Focus, EqualityIsIeeeFieldByField) {
    FocusPoints a{}, b{};
    EXPECT_EQ(a, b);
    b[3].frequency = 3000.0f;  // disabled points still count
    EXPECT_NE(a, b);
    b = a;
    a[0].sensitivity = 0.0f;
    b[0].sensitivity = -0.0f;
    EXPECT_EQ(a, b);
    a[0].width = kNaN;
    b[0].width = kNaN;
    // NaN widths make otherwise identical points unequal.
    EXPECT_NE(a, b);
    b = FocusPoints{};
    b[1].enabled = true;
    EXPECT_NE(FocusPoints{}, b);
}

// A point {1000, 0.8, 6, true} peaks at 6 dB at 1000 Hz and drops to half, 3 dB, at ±0.4 octave,
// half its width. Three octaves away, at 8 kHz, nothing is left.
TEST(FocusCurve, BellHalfWidthAndOverlap) {
    FocusPoints points{};
    EXPECT_EQ(focus_curve_db(2000.0f, points), 0.0f);
    EXPECT_EQ(focus_curve_db(50.0f, points), 0.0f);

    points[1] = Focus{1000.0f, 0.8f, 6.0f, true};
    EXPECT_FLOAT_EQ(focus_curve_db(1000.0f, points), 6.0f);
    EXPECT_NEAR(focus_curve_db(1000.0f * std::exp2(0.4f), points), 3.0f, 1e-4f);
    EXPECT_NEAR(focus_curve_db(1000.0f * std::exp2(-0.4f), points), 3.0f, 1e-4f);
    EXPECT_LT(focus_curve_db(8000.0f, points), 1e-6f);

    // Offsets from overlapping points add, so -6 dB at the same frequency cancels the +6 exactly
    // at the centre.
    points[2] = Focus{1000.0f, 0.3f, -6.0f, true};
    EXPECT_FLOAT_EQ(focus_curve_db(1000.0f, points), 0.0f);
    // A disabled point contributes nothing.
    points[2].enabled = false;
    EXPECT_FLOAT_EQ(focus_curve_db(1000.0f, points), 6.0f);
}

}  // namespace
}  // namespace korvel
