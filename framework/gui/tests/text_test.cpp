/*
 * Pins the text helpers with worked cases: Unicode upper-casing, decimals chosen from drag speed
 * and scale, and formatting to the fewest decimals.
 */
#include <gtest/gtest.h>

#include "framework/gui/ui.h"

namespace fw::gui {
namespace {

// Mapping may lengthen text, as "ß" becomes "SS" and the ligature becomes "FI", while digits and
// symbols stay as they are.
TEST(Text, UpperCaseFollowsUnicode) {
    const std::pair<const char*, const char*> cases[] = {
        {"depth", "DEPTH"},
        {"Transient guard", "TRANSIENT GUARD"},
        {"größe", "GRÖSSE"},
        {"écart à", "ÉCART À"},
        {"δέλτα", "ΔΈΛΤΑ"},
        {"частота", "ЧАСТОТА"},
        {"ﬁlter", "FILTER"},
        {"1.5 dB − ∞", "1.5 DB − ∞"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(to_upper(in), out) << in;
}

// Each invalid byte becomes one replacement character, and so does a lead byte cut off at the end.
TEST(Text, BrokenUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(to_upper("a\xFF"
                       "b"),
              "A\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(to_upper("\xC3"), "\xEF\xBF\xBD");
}

// The cases fit the digits needed for speed times ppp: 0.1×9.9 needs 1 but 0.1×10 needs 0. The
// value 1e-20 stops at 15.
TEST(Text, AutoDecimalsFollowSpeedAndScale) {
    struct Case {
        float speed, ppp;
        int decimals;
    } cases[] = {
        {0.1f, 1.0f, 1}, {0.1f, 1.5f, 1},  {0.1f, 2.0f, 1},  {0.1f, 9.9f, 1}, {0.1f, 10.0f, 0},
        {0.1f, 0.5f, 2}, {0.01f, 1.0f, 2}, {0.01f, 2.0f, 2}, {1.0f, 1.0f, 0}, {1e-20f, 1.0f, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auto_decimals(c.speed, c.ppp), c.decimals) << c.speed << " " << c.ppp;
}

// When no count up to hi reads back, hi is used: 1/3 gives "0.333" and 0.0001 gives "0.000".
TEST(Text, FormatPicksTheFewestDecimalsThatReadBack) {
    struct Case {
        double value;
        int lo, hi;
        const char* text;
    } cases[] = {
        {6.0, 1, 3, "6.0"},         {6.25, 1, 3, "6.25"},    {6.3f, 1, 3, "6.3"},
        {1.0 / 3.0, 1, 3, "0.333"}, {12.0, 0, 2, "12"},      {-0.5, 1, 3, "-0.5"},
        {0.125, 2, 2, "0.12"},      {100.0, 2, 4, "100.00"}, {0.0001, 1, 3, "0.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_decimals(c.value, c.lo, c.hi), c.text);
}

}  // namespace
}  // namespace fw::gui
