/*
 * Checks the preset list and the equality helpers used with it. Each preset is a full Settings
 * value with the same mix, output, bypass and focus defaults, differing only in the table's rows.
 * The first preset equals default Settings. settings_equal and focus_points_equal compare field by
 * field with exact float equality.
 */
#include "korvel/ui/presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvel/ui/gesture_order.h"

namespace korvel {
namespace {

TEST(Presets, NamesAndValuesInListOrder) {
    struct Row {
        const char* name;
        float depth, sharpness, threshold, ratio, attack, release, transient_guard, low, high,
            tone_guard;
        Knee knee;
    } rows[] = {
        {"Gentle cleanup", 6, 40, 3, 20, 5, 80, 30, 200, 16000, 0, Knee::Soft},
        {"Vocal harshness", 10, 55, 2.5f, 3, 3, 60, 30, 1500, 12000, 0, Knee::Soft},
        {"Snare ring", 12, 75, 2.5f, 6, 10, 150, 80, 250, 6000, 0, Knee::Hard},
        {"Bright synth", 9, 25, 2.5f, 2.5f, 5, 80, 30, 2000, 16000, 0, Knee::Soft},
        {"Bass line", 8, 50, 2.5f, 3, 5, 80, 30, 150, 12000, 80, Knee::Soft},
    };
    // The table must match the list in length and order; index 4 is Bass line, which the header
    // tests apply.
    ASSERT_EQ(presets().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const Preset& p = presets()[i];
        EXPECT_EQ(p.name, r.name);
        const Settings& s = p.settings;
        EXPECT_EQ(s.depth, r.depth) << r.name;
        EXPECT_EQ(s.sharpness, r.sharpness) << r.name;
        EXPECT_EQ(s.threshold, r.threshold) << r.name;
        EXPECT_EQ(s.ratio, r.ratio) << r.name;
        EXPECT_EQ(s.attack, r.attack) << r.name;
        EXPECT_EQ(s.release, r.release) << r.name;
        EXPECT_EQ(s.transient_guard, r.transient_guard) << r.name;
        EXPECT_EQ(s.low, r.low) << r.name;
        EXPECT_EQ(s.high, r.high) << r.name;
        EXPECT_EQ(s.mix, 100.0f) << r.name;
        EXPECT_EQ(s.output, 0.0f) << r.name;
        EXPECT_EQ(s.tone_guard, r.tone_guard) << r.name;
        EXPECT_EQ(s.knee, r.knee) << r.name;
        EXPECT_FALSE(s.bypass) << r.name;
        for (const Focus& f : s.focus) EXPECT_TRUE(f == (Focus{2000.0f, 0.5f, 0.0f, false}));
        // Every preset must pass Settings' own validation.
        EXPECT_TRUE(s.validate().ok()) << r.name;
    }
    // The first preset equals a default-constructed Settings, so the preset box names default
    // values Gentle cleanup.
    EXPECT_TRUE(settings_equal(presets()[0].settings, Settings{}));
}

// Each change touches one field of Snare ring. A single float step of mix is enough to break
// equality, which shows the comparison is exact.
TEST(Presets, EqualityComparesEveryField) {
    const Settings base = presets()[2].settings;
    EXPECT_TRUE(settings_equal(base, base));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        void (*change)(Settings&);
    } changes[] = {
        {"knee", [](Settings& s) { s.knee = Knee::Soft; }},
        {"bypass", [](Settings& s) { s.bypass = true; }},
        {"focus enabled", [](Settings& s) { s.focus[3].enabled = true; }},
        {"focus sensitivity", [](Settings& s) { s.focus[1].sensitivity = 0.5f; }},
        {"one step of mix", [](Settings& s) { s.mix = std::nextafter(s.mix, 0.0f); }},
        {"tone guard", [](Settings& s) { s.tone_guard = 1.0f; }},
    };
    for (const auto& c : changes) {
        Settings s = base;
        c.change(s);
        EXPECT_FALSE(settings_equal(s, base)) << c.what;
    }
    Settings a = base;
    a.depth = nan;
    // NaN is unequal even to itself, so a Settings holding NaN does not equal even its own copy.
    EXPECT_FALSE(settings_equal(a, a));
}

// Points are compared pairwise by position, so the same points in another order differ. A count of
// zero compares nothing and gives equal even for null pointers.
TEST(Presets, FocusRunsCompareInOrder) {
    const Focus a{100.0f, 0.5f, 0.0f, true};
    const Focus b{200.0f, 0.5f, 0.0f, true};
    const Focus ab[] = {a, b};
    const Focus ba[] = {b, a};
    EXPECT_TRUE(focus_points_equal(ab, ab, 2));
    EXPECT_FALSE(focus_points_equal(ab, ba, 2));
    EXPECT_TRUE(focus_points_equal(nullptr, nullptr, 0));
}

}  // namespace
}  // namespace korvel
