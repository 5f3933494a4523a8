/*
 * Exercises the editor glue both outside and inside a window. Recorder stands in for the host: it
 * logs every begin, set and end, and applies each set to the parameter at once, so the next
 * read_settings sees it as after a host flush. The Gestures tests drive send_gestures directly
 * through edit_frame, checking call order, open and close timing, NaN and read-back rules, and
 * preset round trips. The EditorFrames tests run whole frames of editor_update on a real toolkit
 * context with simulated pointer input, to check generations, snapshots, band handles and text
 * entry.
 */
#include "korvel/editor_glue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "korvel/read_settings.h"
#include "korvel/ui/header.h"
#include "korvel/ui/presets.h"
#include "ui/theme.h"

namespace korvel {
namespace {

// What the editor asked of the host, applied at once as a flush would.
class Recorder final : public fw::GuiContext {
  public:
    // Compared field by field; begins and ends carry 0 as their value.
    struct Call {
        char kind;  // 'b'egin, 's'et, 'e'nd
        const fw::Param* param;
        double normalized;
        bool operator==(const Call&) const = default;
    };

    void begin_set_parameter(const fw::Param& p) override { calls.push_back({'b', &p, 0.0f}); }
    void set_parameter_normalized(const fw::Param& p, double n) override {
        calls.push_back({'s', &p, n});
        // Writing through the const reference stands in for the host applying the value, so later
        // frames read it back.
        const_cast<fw::Param&>(p).set_normalized(n);
    }
    void end_set_parameter(const fw::Param& p) override { calls.push_back({'e', &p, 0.0f}); }

    // Returns the calls so far and empties the log for the next check.
    std::vector<Call> take() { return std::exchange(calls, {}); }
    std::vector<Call> calls;
};

double norm(const fw::FloatParam& p, float v) {
    return p.range().normalize(v);
}

std::size_t count(const std::vector<Recorder::Call>& calls, char kind) {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.kind == kind; }));
}

// One frame of the glue outside a window: the parameters read, the edit, the gestures.
template <class Edit>
void edit_frame(Recorder& host, KorvelParams& params, EditorState& state, Edit edit) {
    // No window, link or generation here: the parameters are read, edit changes the copy, and the
    // glue sends the differences.
    const Settings current = read_settings(params);
    Settings working = current;
    edit(working);
    send_gestures(host, params, current, working, state);
}

TEST(Gestures, ADragKeepsOneGestureOpenUntilTheButtonIsUp) {
    KorvelParams params;
    Recorder host;
    EditorState state = EditorState::create();
    // 0: the pointer rests, so the working value is what the parameter reads back.
    const float drags[] = {10.0f, 12.0f, 0.0f, 20.0f};
    // The pointer is held for every frame, so the first change opens attack's gesture and later
    // changes only set it. The 0 entry sends nothing because the Recorder has already applied 12.
    for (float attack : drags) {
        const Settings current = read_settings(params);
        Settings working = current;
        if (attack > 0.0f) working.attack = attack;
        state.pointer_down = true;
        send_gestures(host, params, current, working, state);
    }
    // Attack sits at index 3 of the gesture order.
    EXPECT_TRUE(state.gesture_open[3]);
    const std::vector<Recorder::Call> want = {
        {'b', &params.attack, 0.0f},
        {'s', &params.attack, norm(params.attack, 10.0f)},
        {'s', &params.attack, norm(params.attack, 12.0f)},
        {'s', &params.attack, norm(params.attack, 20.0f)},
    };
    EXPECT_EQ(host.take(), want);

    const Settings current = read_settings(params);
    state.pointer_down = false;
    // Releasing the button with no edit closes the gesture with a lone end.
    send_gestures(host, params, current, current, state);
    EXPECT_EQ(host.take(), (std::vector<Recorder::Call>{{'e', &params.attack, 0.0f}}));
    EXPECT_FALSE(state.gesture_open[3]);
}

TEST(Gestures, ChangesWithNoButtonDownOpenAndCloseInGestureOrder) {
    KorvelParams params;
    Recorder host;
    EditorState state = EditorState::create();
    const Settings current = read_settings(params);
    Settings working = current;
    working.ratio = 4.0f;
    working.depth = 9.0f;
    working.focus[1].enabled = true;
    // The edits were made ratio first, but the calls follow gesture order: depth at 0, band index
    // 1's Enabled at 14, Ratio at 27. With no button down, each gets its own begin, set and end;
    // Enabled's 1.0 is the top of its range.
    send_gestures(host, params, current, working, state);
    const std::vector<Recorder::Call> want = {
        {'b', &params.depth, 0.0f},
        {'s', &params.depth, norm(params.depth, 9.0f)},
        {'e', &params.depth, 0.0f},
        {'b', &params.focus[1].enabled, 0.0f},
        {'s', &params.focus[1].enabled, 1.0f},
        {'e', &params.focus[1].enabled, 0.0f},
        {'b', &params.ratio, 0.0f},
        {'s', &params.ratio, norm(params.ratio, 4.0f)},
        {'e', &params.ratio, 0.0f},
    };
    EXPECT_EQ(host.take(), want);
    for (bool open : state.gesture_open) EXPECT_FALSE(open);
}

TEST(Gestures, KneeAndBypassCloseInTheirFrameWhileAKnobStaysOpen) {
    KorvelParams params;
    Recorder host;
    EditorState state = EditorState::create();
    // Depth's gesture is open and the button is down, so depth must stay open while knee and
    // bypass still close within the frame.
    state.gesture_open[0] = true;
    state.pointer_down = true;
    const Settings current = read_settings(params);
    Settings working = current;
    working.knee = Knee::Hard;
    working.bypass = true;
    send_gestures(host, params, current, working, state);
    const std::vector<Recorder::Call> want = {
        {'b', &params.knee, 0.0f},   {'s', &params.knee, 1.0f},   {'e', &params.knee, 0.0f},
        {'b', &params.bypass, 0.0f}, {'s', &params.bypass, 1.0f}, {'e', &params.bypass, 0.0f},
    };
    EXPECT_EQ(host.take(), want);
    EXPECT_TRUE(state.gesture_open[0]);
}

TEST(Gestures, NotANumberCountsAsAChange) {
    KorvelParams params;
    Recorder host;
    EditorState state = EditorState::create();
    state.pointer_down = true;
    const Settings current = read_settings(params);
    Settings working = current;
    working.mix = std::numeric_limits<float>::quiet_NaN();
    // NaN against a number counts as a change, so mix opens a gesture; the button is down, so no
    // end follows.
    send_gestures(host, params, current, working, state);
    const auto calls = host.take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, 'b');
    EXPECT_EQ(calls[0].param, &params.mix);
    EXPECT_EQ(calls[1].kind, 's');
}

TEST(Gestures, AnEditTheParameterCannotHoldSendsNothing) {
    KorvelParams params;
    Recorder host;
    EditorState state = EditorState::create();
    // 1e-20 dB is lost against the 24 dB span of the output range: the trim reads back as 0.
    edit_frame(host, params, state, [](Settings& w) { w.output = 1e-20f; });
    EXPECT_TRUE(host.take().empty());
    // A real change goes out in double precision: (0.5 + 12) / 24.
    edit_frame(host, params, state, [](Settings& w) { w.output = 0.5f; });
    const std::vector<Recorder::Call> want = {
        {'b', &params.output, 0.0}, {'s', &params.output, 12.5 / 24.0}, {'e', &params.output, 0.0}};
    EXPECT_EQ(host.take(), want);
    // The parameter then holds exactly the edited 0.5.
    EXPECT_EQ(params.output.value(), 0.5f);
}

// What the preset box shows once the parameters read back.
std::string_view box_text(const KorvelParams& params) {
    return preset_box_text(read_settings(params));
}

TEST(Gestures, EveryPresetReadsBackUnderItsName) {
    // Each preset is sent through the glue and must read back as values that the preset box names
    // after it.
    for (std::size_t i = 0; i < presets().size(); ++i) {
        KorvelParams params;
        Recorder host;
        EditorState state = EditorState::create();
        // Start from another preset, so every value of this one is sent.
        edit_frame(host, params, state, [&](Settings& w) {
            apply_preset((i + 1) % presets().size(), w, state.delta_listen, state.last_preset);
        });
        edit_frame(host, params, state,
                   [&](Settings& w) { apply_preset(i, w, state.delta_listen, state.last_preset); });
        EXPECT_EQ(box_text(params), presets()[i].name);
    }
    // The values of the report, exactly as the table gives them.
    KorvelParams params;
    Recorder host;
    EditorState state = EditorState::create();
    edit_frame(host, params, state,
               [&](Settings& w) { apply_preset(2, w, state.delta_listen, state.last_preset); });
    EXPECT_EQ(params.attack.value(), 10.0f);
    EXPECT_EQ(params.low.value(), 250.0f);
    EXPECT_EQ(params.ratio.value(), 6.0f);
    EXPECT_EQ(params.release.value(), 150.0f);
}

TEST(Gestures, SwitchingBetweenPresetsOnAAndBKeepsTheirNames) {
    KorvelParams params;
    Recorder host;
    EditorState state = EditorState::create();
    // pick applies a preset through the glue; to_slot switches slots the same way.
    const auto pick = [&](std::size_t preset) {
        edit_frame(host, params, state, [&](Settings& w) {
            apply_preset(preset, w, state.delta_listen, state.last_preset);
        });
    };
    const auto to_slot = [&](std::uint64_t slot) {
        edit_frame(host, params, state,
                   [&](Settings& w) { select_slot(slot, w, state.slots, state.current_slot); });
    };
    // Preset 2 is chosen before any slot switch, and slot 0 later shows it as "Snare ring". Slot 1
    // shows "Gentle cleanup" until preset 4 is picked there.
    pick(2);
    to_slot(1);
    EXPECT_EQ(box_text(params), "Gentle cleanup");
    pick(4);
    EXPECT_EQ(box_text(params), "Bass line");
    // Three round trips check that switching slots restores each slot's values closely enough to
    // keep its name.
    for (int round = 0; round < 3; ++round) {
        to_slot(0);
        EXPECT_EQ(box_text(params), "Snare ring") << round;
        to_slot(1);
        EXPECT_EQ(box_text(params), "Bass line") << round;
    }
    // Once switched, nothing is left to send: the live values are the slot's exactly.
    host.take();
    // An empty edit after switching must send nothing.
    edit_frame(host, params, state, [](Settings&) {});
    EXPECT_TRUE(host.take().empty());
}

TEST(GesturesParams, FollowGestureOrderIds) {
    KorvelParams params;
    const auto list = gesture_params(params);
    const fw::ParamList all = params.parameter_list();
    // Each pointer must appear in the host list under the id that GESTURE_ORDER gives its
    // position.
    for (std::size_t i = 0; i < kGestureCount; ++i) {
        bool found = false;
        for (const fw::ParamEntry& e : all) {
            if (e.param == list[i]) {
                EXPECT_EQ(e.id, GESTURE_ORDER[i]);
                found = true;
            }
        }
        EXPECT_TRUE(found) << GESTURE_ORDER[i];
    }
}

class EditorFrames : public ::testing::Test {
  protected:
    // editor_build runs once in the constructor, as on opening the window.
    EditorFrames() { editor_build(ctx, state); }
    void frame() {
        // A 1180 by 760 frame, the default editor size, with 15 ms per frame.
        ctx.begin_frame(ImVec2(1180.0f, 760.0f), 0.015f);
        editor_update(ctx, host, state, params, link);
        ctx.end_frame();
    }

    fw::gui::Context ctx;
    KorvelParams params;
    EditorLink link;
    Recorder host;
    EditorState state = EditorState::create();
};

TEST_F(EditorFrames, BuildSwitchesDeltaOffAndInstallsTheTheme) {
    state.delta_listen = true;
    editor_build(ctx, state);
    EXPECT_FALSE(state.delta_listen);
    // The theme sets the body font size.
    EXPECT_EQ(ctx.fonts().body_size, ::ui::kBodySize);
}

TEST_F(EditorFrames, ANewGenerationSwitchesDeltaOff) {
    state.delta_listen = true;
    // The link starts at generation 0 and an empty context reads 0, so nothing is new; DELTA stays
    // on and is mirrored as 1 in the link.
    frame();
    EXPECT_TRUE(state.delta_listen);
    EXPECT_EQ(link.delta_listen.load(), 1);
    EXPECT_EQ(load_seen_generation(ctx), 0u);

    // A new generation switches DELTA off for this frame and is remembered, so the next frame,
    // with DELTA turned on again, passes it through.
    link.generation = 5;
    frame();
    EXPECT_FALSE(state.delta_listen);
    EXPECT_EQ(link.delta_listen.load(), 0);
    EXPECT_EQ(load_seen_generation(ctx), 5u);

    state.delta_listen = true;
    frame();
    EXPECT_EQ(link.delta_listen.load(), 1);
}

TEST_F(EditorFrames, TheSeenGenerationReadsZeroForOtherTypes) {
    store_seen_generation(ctx, 9);
    EXPECT_EQ(load_seen_generation(ctx), 9u);
    fw::gui::Context fresh;
    // A context that never stored the value reads 0.
    EXPECT_EQ(load_seen_generation(fresh), 0u);
}

TEST_F(EditorFrames, AllQueuedSnapshotsAreMergedOldestFirst) {
    // Three snapshots fill the queue, and a single frame must take all of them.
    for (float level : {-60.0f, -30.0f, 0.0f}) {
        Snapshot s;
        s.spectrum_db = filled_curve(level);
        s.input_peak = level == 0.0f ? 0.5f : 0.1f;
        link.snapshots.push_overwrite(s);
    }
    frame();
    Snapshot left;
    EXPECT_FALSE(link.snapshots.pop(left));
    float x = -120.0f;
    // Expected value: starting at -120 and moving 45% toward each level gives -93, then -64.65,
    // then about -35.56.
    for (float level : {-60.0f, -30.0f, 0.0f}) x = x + (level - x) * 0.45f;
    EXPECT_FLOAT_EQ(state.spectrum_db[200], x);
    // The last snapshot carries peak 0.5, which the state must show.
    EXPECT_EQ(state.input_peak, 0.5f);
}

TEST_F(EditorFrames, TheFirstFrameWithNoButtonDownEndsGesturesLeftOpen) {
    // Release at 4 and Output at 9 were left open. The first frame with no button down ends them
    // in gesture order and sends nothing else.
    state.gesture_open[4] = true;
    state.gesture_open[9] = true;
    frame();
    const std::vector<Recorder::Call> want = {{'e', &params.release, 0.0f},
                                              {'e', &params.output, 0.0f}};
    EXPECT_EQ(host.take(), want);
}

TEST_F(EditorFrames, EqualBandLimitsPushHighUpAsAGesture) {
    // Both limits are at 20, and read_settings cannot move Low below 20. The frame's working copy
    // carries High to 21, which goes out as one closed gesture; afterwards the limits differ and
    // nothing more is sent.
    params.low.set_plain(20.0f);
    params.high.set_plain(20.0f);
    frame();
    const std::vector<Recorder::Call> want = {{'b', &params.high, 0.0f},
                                              {'s', &params.high, norm(params.high, 21.0f)},
                                              {'e', &params.high, 0.0f}};
    EXPECT_EQ(host.take(), want);
    EXPECT_NEAR(params.high.value(), 21.0f, 1e-3f);
    frame();
    EXPECT_TRUE(host.take().empty());
}

TEST_F(EditorFrames, AHeldBandHandleSendsItsValueOnce) {
    frame();
    // Look for the Low handle along the spectrum: each probe presses and moves 8 px, which
    // starts a drag that takes the handle when it lies within reach.
    const float y = 250.0f;
    bool holding = false;
    for (float x = 280.0f; x < 900.0f && !holding; x += 8.0f) {
        ctx.input().pointer_moved(ImVec2(x, y));
        ctx.input().button(0, true);
        frame();
        ctx.input().pointer_moved(ImVec2(x + 8.0f, y));
        frame();
        holding = state.drag_target == std::optional<std::size_t>(4);
        if (!holding) {
            ctx.input().button(0, false);
            frame();
        }
    }
    ASSERT_TRUE(holding);
    // The drag frames have set Low once, and the Recorder applied it. The 30 still frames that
    // follow find no difference and send nothing, while the gesture stays open.
    frame();
    const float low = params.low.value();
    for (int i = 0; i < 30; ++i) frame();
    const std::vector<Recorder::Call> held = host.take();
    EXPECT_EQ(count(held, 'b'), 1u);
    EXPECT_EQ(count(held, 's'), 1u);
    EXPECT_EQ(count(held, 'e'), 0u);
    EXPECT_EQ(params.low.value(), low);
    // Low has moved from its 200 default, so the drag did take effect.
    EXPECT_NE(low, 200.0f);
    ctx.input().button(0, false);
    frame();
    // Releasing the button sends only the end.
    EXPECT_EQ(host.take(), (std::vector<Recorder::Call>{{'e', &params.low, 0.0}}));
}

TEST_F(EditorFrames, TypingInTheRatioFieldWithoutAChangeSendsNothing) {
    // "Snare ring" as the host holds it after the preset's gestures: ratio 6.
    edit_frame(host, params, state,
               [&](Settings& w) { apply_preset(2, w, state.delta_listen, state.last_preset); });
    // The preset's own gestures are cleared before the frames under test.
    host.take();
    frame();
    // The Ratio knob's value field, under the knob in the DETECTION card.
    ctx.input().pointer_moved(ImVec2(215.0f, 376.0f));
    ctx.input().button(0, true);
    frame();
    ctx.input().button(0, false);
    frame();
    // A nonzero focused id shows that the click gave the field keyboard focus.
    ASSERT_NE(ctx.focused_id(), 0u);
    for (int i = 0; i < 100; ++i) frame();  // 1.5 s of typing frames
    // Keeping focus on the field for 100 frames must neither send a gesture nor move ratio off 6.
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(params.ratio.value(), 6.0f);
}

TEST_F(EditorFrames, AQuietFrameSendsNothing) {
    // Two frames with no input and no edits send nothing and leave no button held.
    frame();
    frame();
    EXPECT_TRUE(host.take().empty());
    EXPECT_FALSE(state.pointer_down);
}

}  // namespace
}  // namespace korvel
