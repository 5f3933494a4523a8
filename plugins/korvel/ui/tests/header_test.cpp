/*
 * Checks A/B slot switching, slot copying and preset application. Each of these moves whole
 * Settings between the live working values, the two stored slots and the preset list. select_slot
 * stores the live values into the slot being left and loads the slot being entered. copy_a_to_b
 * makes B and the live values match A. preset_box_text reports a preset's name only when every
 * field, knee, bypass and focus included, equals that preset.
 */
#include "korvel/ui/header.h"

#include <gtest/gtest.h>

#include "korvel/ui/editor_state.h"
#include "korvel/ui/gesture_order.h"
#include "korvel/ui/presets.h"

namespace korvel {
namespace {

// Builds Settings that differ from the defaults in depth, one focus point, knee and bypass, so a
// comparison catches a slot that loses any of them.
Settings edited(float depth) {
    Settings s;
    s.depth = depth;
    s.focus[2].enabled = true;
    s.knee = Knee::Hard;
    s.bypass = true;
    return s;
}

bool same(const Settings& a, const Settings& b) {
    return settings_equal(a, b);
}

TEST(AbSlots, FirstSwitchToBStoresLiveValuesInAAndLoadsGentle) {
    EditorState st = EditorState::create();
    Settings working = edited(12.0f);
    // Both slots start as default Settings, which equal the first preset, so entering B loads
    // Gentle cleanup.
    select_slot(1, working, st.slots, st.current_slot);
    EXPECT_EQ(st.current_slot, 1u);
    EXPECT_TRUE(same(st.slot_a(), edited(12.0f)));
    EXPECT_TRUE(same(working, presets()[0].settings));

    // Back to A: B keeps what was live on B, and A's values return, knee and bypass included.
    working.depth = 3.0f;
    select_slot(0, working, st.slots, st.current_slot);
    EXPECT_EQ(st.current_slot, 0u);
    EXPECT_EQ(st.slot_b().depth, 3.0f);
    EXPECT_TRUE(same(working, edited(12.0f)));
}

TEST(AbSlots, SelectingTheCurrentSlotChangesNothing) {
    // For each slot, the other slot is made different so that a swap would show.
    for (std::uint64_t slot : {0u, 1u}) {
        EditorState st = EditorState::create();
        st.current_slot = slot;
        st.slots[1 - slot].depth = 1.0f;
        const Slots before = st.slots;
        Settings working = edited(9.0f);
        select_slot(slot, working, st.slots, st.current_slot);
        EXPECT_EQ(st.current_slot, slot);
        EXPECT_TRUE(same(working, edited(9.0f)));
        EXPECT_TRUE(same(st.slots[0], before[0]));
        EXPECT_TRUE(same(st.slots[1], before[1]));
    }
}

TEST(AbSlots, CopyAToB) {
    {
        // On A: both slots take the live values, which stay.
        EditorState st = EditorState::create();
        Settings working = edited(11.0f);
        // The last argument is the slot currently shown.
        copy_a_to_b(working, st.slots, 0);
        EXPECT_TRUE(same(st.slot_a(), edited(11.0f)));
        EXPECT_TRUE(same(st.slot_b(), edited(11.0f)));
        EXPECT_TRUE(same(working, edited(11.0f)));
    }
    {
        // On B: B and the live values become the stored A; edits on B are lost.
        EditorState st = EditorState::create();
        st.current_slot = 1;
        st.slot_a() = edited(4.0f);
        Settings working = edited(15.0f);
        copy_a_to_b(working, st.slots, 1);
        EXPECT_TRUE(same(st.slot_a(), edited(4.0f)));
        EXPECT_TRUE(same(st.slot_b(), edited(4.0f)));
        EXPECT_TRUE(same(working, edited(4.0f)));
    }
}

TEST(Presets, ApplyingOneResetsFocusBypassAndDelta) {
    Settings working = edited(1.0f);
    working.focus[0] = {300.0f, 1.0f, 6.0f, true};
    bool delta = true;
    std::uint64_t last = 0;
    // Preset 4 is Bass line, whose tone guard is 80. Applying it takes knee from the preset, turns
    // bypass and delta listening off and disables every focus point.
    apply_preset(4, working, delta, last);
    EXPECT_EQ(last, 4u);
    EXPECT_FALSE(delta);
    EXPECT_EQ(working.tone_guard, 80.0f);
    EXPECT_EQ(working.knee, Knee::Soft);
    EXPECT_FALSE(working.bypass);
    for (const Focus& f : working.focus) EXPECT_FALSE(f.enabled);
    EXPECT_EQ(preset_box_text(working), "Bass line");
    // Picking the same one again still applies it.
    working.depth = 2.0f;
    apply_preset(4, working, delta, last);
    // Bass line's depth is 8, so the edit to 2 is overwritten even though last already names this
    // preset.
    EXPECT_EQ(working.depth, 8.0f);
}

// Preset 2, Snare ring, uses a hard knee, so switching to soft makes the box read Custom. A focus
// frequency 100 Hz off its default does the same.
TEST(Presets, BoxNamesTheMatchingPresetOrCustom) {
    Settings s = presets()[2].settings;
    EXPECT_EQ(preset_box_text(s), "Snare ring");
    s.knee = Knee::Soft;
    EXPECT_EQ(preset_box_text(s), "Custom");
    s = presets()[0].settings;
    s.bypass = true;
    EXPECT_EQ(preset_box_text(s), "Custom");
    s.bypass = false;
    EXPECT_EQ(preset_box_text(s), "Gentle cleanup");
    s.focus[1].frequency = 2100.0f;
    EXPECT_EQ(preset_box_text(s), "Custom");
}

}  // namespace
}  // namespace korvel
