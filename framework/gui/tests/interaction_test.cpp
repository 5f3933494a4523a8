/*
 * Drives a Context through its queued input calls between headless frames and checks what the
 * Response of each widget reports. Input given between two frames takes effect only in the next
 * frame, so every test interleaves input calls with frame calls. Several tests rely on a whole
 * burst of key events reaching the toolkit over later frames in their original order, each with
 * its own modifiers. Small fixtures (Square, Field, TypingField, Stops) hold one context with its
 * widgets and the last responses they gave.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless.h"

namespace fw::gui {
namespace {

using testing::run_frame;

// A 100 x 100 square at the top-left of the test window, placed at (0, 0).
struct Square {
    Context ctx;
    // Tests change this before the frames that should use another sense.
    unsigned sense = kSenseClickAndDrag;
    // Overwritten by every frame, so it holds only the latest frame's response.
    Response last;

    Response frame(float dt = 0.015f) {
        run_frame(
            ctx, [&](Ui& ui) { last = ui.allocate_exact_size(ImVec2(100.0f, 100.0f), sense); }, dt);
        return last;
    }
    // move, press and release only queue input; nothing changes until the next frame.
    void move(float x, float y) { ctx.input().pointer_moved(ImVec2(x, y)); }
    void press() { ctx.input().button(0, true); }
    void release() { ctx.input().button(0, false); }
};

TEST(Interaction, ClickIsPressAndReleaseWithoutDrag) {
    Square s;
    s.frame();  // hovering is known from the second frame of a window on
    s.move(50, 50);
    // The pointer was moved before this frame, so the square sees it here.
    EXPECT_TRUE(s.frame().hovered);
    s.press();
    Response r = s.frame();
    // The press alone is not a click; the click is reported in the frame that sees the release.
    EXPECT_FALSE(r.clicked);
    ASSERT_TRUE(r.interact_pointer_pos.has_value());
    EXPECT_FLOAT_EQ(r.interact_pointer_pos->x, 50.0f);
    s.release();
    r = s.frame();
    EXPECT_TRUE(r.clicked);
    EXPECT_FALSE(r.double_clicked);
    EXPECT_FALSE(r.drag_stopped);
    // A click lasts for one frame only.
    EXPECT_FALSE(s.frame().clicked);
}

TEST(Interaction, QuickClickBetweenFramesIsNotLost) {
    Square s;
    s.move(50, 50);
    s.frame();
    // Both events are queued before a single frame; the test expects them spread over two frames
    // rather than cancelling out.
    s.press();
    s.release();
    EXPECT_FALSE(s.frame().clicked);  // down for one frame...
    EXPECT_TRUE(s.frame().clicked);   // ...released in the next
}

TEST(Interaction, ShiftTappedWithAKeyBetweenFramesKeepsItsShift) {
    Context ctx;
    bool shift = false, pressed = false;
    const auto frame = [&] {
        run_frame(ctx, [&](Ui& ui) {
            shift = ui.shift();
            pressed = ui.key_pressed(kKeyUp);
        });
    };
    frame();
    // Shift goes down, Up is tapped and Shift goes up, all before one frame. The frame must pair
    // the Up press with the Shift held at that moment, not with the final released state.
    ctx.input().modifiers(true, false, false, false);
    ctx.input().key(kKeyUp, true);
    ctx.input().key(kKeyUp, false);
    ctx.input().modifiers(false, false, false, false);
    frame();
    EXPECT_TRUE(shift);
    EXPECT_TRUE(pressed);
    // With the burst used up, the next frame shows neither Shift nor the press.
    frame();
    EXPECT_FALSE(shift);
    EXPECT_FALSE(pressed);
}

TEST(Interaction, SecondClickCompletesADoubleClick) {
    Square s;
    s.move(50, 50);
    s.frame();
    std::vector<Response> clicks;
    for (int i = 0; i < 2; ++i) {
        s.press();
        // Frames 0.02 s apart keep the two presses close together in time, so the second click
        // becomes a double click.
        s.frame(0.02f);
        s.release();
        clicks.push_back(s.frame(0.02f));
    }
    EXPECT_TRUE(clicks[0].clicked);
    EXPECT_FALSE(clicks[0].double_clicked);
    EXPECT_TRUE(clicks[1].clicked);
    EXPECT_TRUE(clicks[1].double_clicked);
}

TEST(Interaction, DragStartsPastTheThresholdAndStopsOnRelease) {
    Square s;
    s.move(50, 50);
    s.frame();
    s.press();
    EXPECT_FALSE(s.frame().dragged);
    // A 3-point move stays under the drag threshold, while the 10-point move below crosses it.
    s.move(50, 53);
    Response r = s.frame();
    EXPECT_FALSE(r.dragged);
    s.move(50, 60);
    r = s.frame();
    EXPECT_TRUE(r.drag_started);
    EXPECT_TRUE(r.dragged);
    s.move(50, 400);  // far outside: the drag goes on
    r = s.frame();
    EXPECT_FALSE(r.drag_started);
    EXPECT_TRUE(r.dragged);
    s.release();
    r = s.frame();
    EXPECT_TRUE(r.drag_stopped);
    EXPECT_FALSE(r.dragged);
    // A release that ends a drag does not also count as a click.
    EXPECT_FALSE(r.clicked);
}

TEST(Interaction, DragOnlySenseStartsAtThePress) {
    Square s;
    // With only drag sense there is no click to tell apart, so the drag starts at the press
    // without any movement.
    s.sense = kSenseDrag;
    s.move(50, 50);
    s.frame();
    s.press();
    const Response r = s.frame();
    EXPECT_TRUE(r.drag_started);
    EXPECT_TRUE(r.dragged);
}

TEST(Interaction, HoverOnlySenseNeverClicks) {
    Square s;
    // The square sees the pointer but takes none of the button events.
    s.sense = kSenseHover;
    s.move(50, 50);
    s.frame();
    s.press();
    s.frame();
    s.release();
    const Response r = s.frame();
    EXPECT_TRUE(r.hovered);
    EXPECT_FALSE(r.clicked);
}

TEST(Interaction, FocusHoldsUntilAPressElsewhere) {
    Square s;
    s.move(50, 50);
    ImGuiID id = s.frame().id;
    // Focus is requested by the id that an earlier frame reported.
    s.ctx.request_focus(id);
    EXPECT_TRUE(s.frame().has_focus);
    s.press();
    EXPECT_TRUE(s.frame().has_focus);  // a press on the widget keeps it
    s.release();
    s.frame();
    // (500, 500) lies outside the 100 x 100 square, so this press counts as elsewhere.
    s.move(500, 500);
    s.press();
    s.frame();
    s.release();
    EXPECT_FALSE(s.frame().has_focus);
    // Without window focus nothing has keyboard focus.
    s.ctx.request_focus(id);
    // Losing window focus hides the widget's focus, and regaining it brings the same widget back
    // without a new request.
    s.ctx.input().focus(false);
    EXPECT_FALSE(s.frame().has_focus);
    s.ctx.input().focus(true);
    EXPECT_TRUE(s.frame().has_focus);
}

// Values are keyed by id and type together, and each context keeps its own store.
TEST(Interaction, MemoryIsTypedPerContext) {
    Context a, b;
    a.memory_insert<std::uint64_t>(7, 5);
    EXPECT_EQ(a.memory_get<std::uint64_t>(7), 5u);
    EXPECT_FALSE(b.memory_get<std::uint64_t>(7).has_value());
    EXPECT_FALSE(a.memory_get<int>(7).has_value());  // another type reads as nothing
    // Inserting under an existing key and type replaces the value.
    a.memory_insert<std::uint64_t>(7, 9);
    EXPECT_EQ(a.memory_get<std::uint64_t>(7), 9u);
}

TEST(Interaction, AnyButtonDownCountsAllFivePointerButtons) {
    // A fresh context for each button, so no button is still held from an earlier pass.
    for (int button = 0; button < 5; ++button) {
        Context ctx;
        bool down = false;
        ctx.input().button(button, true);
        run_frame(ctx, [&](Ui& ui) { down = ui.any_button_down(); });
        EXPECT_TRUE(down) << "button " << button;
        ctx.input().button(button, false);
        run_frame(ctx, [&](Ui& ui) { down = ui.any_button_down(); });
        EXPECT_FALSE(down) << "button " << button;
    }
}

// A drag field over 0 to 10 with speed 0.1 and a " dB" suffix, starting at 5.
struct Field {
    Context ctx;
    float value = 5.0f;
    DragField field{0.0f, 10.0f, 0.1f, " dB"};
    Response last;

    Response frame() {
        run_frame(ctx, [&](Ui& ui) { last = ui.drag_float(value, field); });
        return last;
    }
};

// Out-of-range values are clamped on an ordinary frame, with no interaction needed.
TEST(DragFieldTest, ClampsValuesThatArriveOutOfRange) {
    Field f;
    f.value = 12.0f;
    f.frame();
    EXPECT_EQ(f.value, 10.0f);
    f.value = -3.0f;
    f.frame();
    EXPECT_EQ(f.value, 0.0f);
}

TEST(DragFieldTest, DragRightOrUpRaisesTheValue) {
    Field f;
    f.frame();
    // Whole points: the toolkit floors pointer positions.
    const ImVec2 c(std::floor(f.last.centre().x), std::floor(f.last.centre().y));
    f.ctx.input().pointer_moved(c);
    f.frame();
    f.ctx.input().button(0, true);
    f.frame();
    f.ctx.input().pointer_moved(ImVec2(c.x + 10.0f, c.y));
    f.frame();  // the drag starts here and takes the 10 points
    // 5 + 10 points * 0.1 = 6.
    EXPECT_NEAR(f.value, 6.0f, 1e-4);
    f.ctx.input().pointer_moved(ImVec2(c.x + 10.0f, c.y - 20.0f));
    f.frame();
    // Moving 20 points up adds 20 * 0.1, so 6 becomes 8: upward movement raises the value just as
    // rightward movement does.
    EXPECT_NEAR(f.value, 8.0f, 1e-4);
    f.ctx.input().modifiers(true, false, false, false);
    f.ctx.input().pointer_moved(ImVec2(c.x + 30.0f, c.y - 20.0f));
    f.frame();  // Shift: a tenth of the speed
    // 20 more points with Shift held add 20 * 0.1 / 10 = 0.2.
    EXPECT_NEAR(f.value, 8.2f, 1e-4);
    f.ctx.input().modifiers(false, false, false, false);
    f.ctx.input().pointer_moved(ImVec2(c.x + 300.0f, c.y - 20.0f));
    f.frame();
    // 270 more points would add 27; the result is clamped to the maximum.
    EXPECT_EQ(f.value, 10.0f);
    f.ctx.input().button(0, false);
    EXPECT_TRUE(f.frame().drag_stopped);
}

TEST(DragFieldTest, TypedTextIsTakenWhileTyping) {
    Field f;
    f.frame();
    f.ctx.input().pointer_moved(f.last.centre());
    f.ctx.input().button(0, true);
    f.frame();
    f.ctx.input().button(0, false);
    EXPECT_TRUE(f.frame().clicked);
    // Typing starts from the shown number; clear it and type.
    for (int i = 0; i < 8; ++i) {
        // Each Backspace is pressed and released in separate frames. Eight presses are assumed to
        // be enough to clear the shown text.
        f.ctx.input().key(kKeyBackspace, true);
        f.frame();
        f.ctx.input().key(kKeyBackspace, false);
        f.frame();
    }
    for (char c : std::string("7.5")) {
        f.ctx.input().character(static_cast<unsigned char>(c));
        f.frame();
    }
    // The value follows the text on each frame in which the text parses.
    EXPECT_EQ(f.value, 7.5f);
    f.ctx.input().character('9');
    f.frame();
    EXPECT_FLOAT_EQ(f.value, 7.59f);
    f.ctx.input().character('x');  // no number: the value stays
    f.frame();
    EXPECT_FLOAT_EQ(f.value, 7.59f);
    for (int i = 0; i < 5; ++i) {
        f.ctx.input().key(kKeyBackspace, true);
        f.frame();
        f.ctx.input().key(kKeyBackspace, false);
        f.frame();
    }
    // Five Backspaces clear the five characters of "7.59x". The two digits then arrive in one
    // frame as "42", which is clamped to 10.
    f.ctx.input().character('4');
    f.ctx.input().character('2');
    f.frame();
    EXPECT_EQ(f.value, 10.0f);  // typed values are clamped too
    f.ctx.input().key(kKeyEnter, true);
    f.frame();
    f.ctx.input().key(kKeyEnter, false);
    f.frame();
    // Enter ends typing and releases keyboard focus.
    EXPECT_FALSE(f.ctx.has_focus(f.last.id));
}

// Queues keys and text as typed between two frames: '\b' is Backspace, '[' and ']' hold it
// down and let it go, '<' is Left and '\n' Enter.
void queue(Context& ctx, std::string_view typed) {
    // Every event goes into the queue before any frame runs, so the tests see how one burst is
    // replayed.
    for (std::size_t i = 0; i < typed.size();) {
        const char c = typed[i];
        // A press followed at once by its release, with no frame between them.
        const auto tap = [&](Key k) {
            ctx.input().key(k, true);
            ctx.input().key(k, false);
        };
        if (c == '\b') {
            tap(kKeyBackspace);
        } else if (c == '[' || c == ']') {
            // '[' only presses Backspace and ']' only releases it, so text typed between them
            // arrives while the key is held.
            ctx.input().key(kKeyBackspace, c == '[');
        } else if (c == '<') {
            tap(kKeyLeft);
        } else if (c == '\n') {
            tap(kKeyEnter);
        } else {
            // One UTF-8 character at a time, as one key gives it.
            std::size_t n = 1;
            // UTF-8 continuation bytes have 10 as their top two bits, so they are gathered onto
            // the lead byte and sent as one text event.
            while (i + n < typed.size() &&
                   (static_cast<unsigned char>(typed[i + n]) & 0xC0) == 0x80)
                ++n;
            ctx.input().text(typed.substr(i, n));
            i += n;
            // i has already moved past the whole character, so the shared ++i below is skipped.
            continue;
        }
        ++i;
    }
}

// A field entered by a click, with every frame's text the parser was given.
struct TypingField : Field {
    // Every text the parser saw, one entry per call, in order.
    std::vector<std::string> parsed;

    TypingField() {
        // A range of 0 to 1e6 keeps typed test values such as 12.5 from being clamped.
        field = DragField{0.0f, 1.0e6f, 1.0f, ""};
        field.formatter = [](double v) { return format_decimals(v, 1, 1); };
        field.parser = [this](std::string_view t) -> std::optional<double> {
            parsed.emplace_back(t);
            // This one text parses to a fixed number, so a multi-byte text can count as a valid
            // entry.
            if (t == "\u221E:1") return 999.0;
            float v = 0.0f;
            const std::string owned(t);
            char* end = nullptr;
            v = std::strtof(owned.c_str(), &end);
            // The number is accepted only if strtof consumed the whole text; empty text or
            // trailing characters give no value.
            if (owned.empty() || end != owned.c_str() + owned.size()) return std::nullopt;
            return v;
        };
    }
    // Three frames: the first finds the field's centre, the second sees the press and the third
    // sees the release that enters typing.
    void click() {
        frame();
        ctx.input().pointer_moved(last.centre());
        ctx.input().button(0, true);
        frame();
        ctx.input().button(0, false);
        frame();
    }
    // Frames until every queued key has reached the toolkit, and one more.
    void drain() {
        // The cap of 100 frames stops the loop if the queue never empties. The extra frame lets
        // the last key's effect show.
        for (int i = 0; i < 100 && ctx.input().has_queued_keys(); ++i) frame();
        frame();
    }
    // The last text given to the parser, or empty if nothing was parsed.
    std::string text() const { return parsed.empty() ? std::string() : parsed.back(); }
};

TEST(KeyQueueTest, EveryKeyTypedBetweenTwoFramesCountsInOrder) {
    const struct {
        std::string_view typed;
        std::string_view text;
    } cases[] = {
        {"98765\b\b\b", "98"},     // three Backspaces delete three characters
        {"12\b3", "13"},           // text after a key waits for it
        {"\b7", "7"},              // Backspace first clears the selected text
        {"[7]", "7"},              // text typed while it is held comes after it
        {"4\b\b\b\b\b\b6", "6"},   // more Backspaces than characters
        {"55\n", "55"},            // Enter after the text ends editing with it
        {"<", "5.0"},              // Left ends the selection; the text stays
        {"<1", "5.01"},            // ...and typing then appends
        {"\u221E:1", "\u221E:1"},  // UTF-8 text arrives whole
        {"\u221E\b2", "2"},        // Backspace takes the whole character
    };
    for (const auto& c : cases) {
        // A new field for each case, so no text or focus is carried over from the case before.
        TypingField f;
        f.click();
        queue(f.ctx, c.typed);
        // The case "<" expects "5.0", the text the formatter gives for the starting value of 5.
        f.frame();  // one frame for the whole burst, then as many as the queue needs
        f.drain();
        EXPECT_EQ(f.text(), c.text) << c.typed;
    }
}

TEST(KeyQueueTest, EachPressOfAKeyIsSeenOnceWithItsOwnShift) {
    Context ctx;
    // One entry for each frame that reported Up as pressed.
    std::vector<std::pair<bool, bool>> presses;  // pressed, shift
    const auto frame = [&] {
        run_frame(ctx, [&](Ui& ui) {
            if (ui.key_pressed(kKeyUp)) presses.emplace_back(true, ui.shift());
        });
    };
    frame();
    // Shift+Up, Up, Up, Shift+Up: eight key events and four modifier changes in one burst.
    const bool shifted[] = {true, false, false, true};
    for (bool shift : shifted) {
        ctx.input().modifiers(shift, false, false, false);
        ctx.input().key(kKeyUp, true);
        ctx.input().key(kKeyUp, false);
    }
    ctx.input().modifiers(false, false, false, false);
    // Twenty frames give the queue enough time to deliver all four presses one by one.
    for (int i = 0; i < 20; ++i) frame();
    ASSERT_EQ(presses.size(), 4u);
    // The order of the presses is kept, and each one carries the Shift state that was set just
    // before it.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(presses[i].second, shifted[i]) << i;
}

TEST(KeyQueueTest, AKeyHeldWhenTheWindowLosesTheKeyboardIsNotPressedAgain) {
    Context ctx;
    int presses = 0;
    const auto frame = [&] {
        run_frame(ctx, [&](Ui& ui) { presses += ui.key_pressed(kKeyDown) ? 1 : 0; });
    };
    frame();
    ctx.input().key(kKeyDown, true);
    frame();
    // The key is still down when the window loses the keyboard; getting it back must not count a
    // second press.
    ctx.input().focus(false);
    frame();
    ctx.input().focus(true);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(presses, 1);
}

TEST(DragFieldTest, EnteringAFieldSelectsItsTextSoTypingReplacesIt) {
    // The three ways of entering a field.
    enum class Entry { kClick, kDoubleClick, kTab };
    for (Entry entry : {Entry::kClick, Entry::kDoubleClick, Entry::kTab}) {
        TypingField f;
        f.value = 6.1f;
        if (entry == Entry::kTab) {
            f.frame();
            // The Tab press and its release fall on separate frames.
            f.ctx.input().key(kKeyTab, true);
            f.frame();
            f.ctx.input().key(kKeyTab, false);
            f.frame();
        } else {
            f.click();
            if (entry == Entry::kDoubleClick) {
                f.ctx.input().button(0, true);
                f.frame();
                f.ctx.input().button(0, false);
                // The second click lands while the first has already entered typing.
                EXPECT_TRUE(f.frame().double_clicked);
            }
        }
        EXPECT_TRUE(f.last.has_focus) << static_cast<int>(entry);
        queue(f.ctx, "12.5");
        f.drain();
        // Had the text not been selected on entry, typing would have appended to "6.1" rather than
        // replaced it.
        EXPECT_EQ(f.value, 12.5f) << static_cast<int>(entry);
    }
}

TEST(DragFieldTest, LeavingAFieldWithoutTypingKeepsTheValueItsTextRounds) {
    // 6.04 shows as "6.0": entering and leaving must not take the rounded text.
    for (const Key leave : {kKeyEnter, kKeyEscape, kKeyLeft}) {
        TypingField f;
        f.value = 6.04f;
        f.click();
        EXPECT_TRUE(f.last.has_focus);
        f.ctx.input().key(leave, true);
        f.ctx.input().key(leave, false);
        f.drain();
        for (int i = 0; i < 3; ++i) f.frame();
        // Exact equality: the value must not be replaced by 6.0 parsed from its own rounded text.
        EXPECT_EQ(f.value, 6.04f) << leave;
    }
    TypingField f;
    f.value = 6.04f;
    f.click();
    queue(f.ctx, "6.0");
    f.drain();
    // Typing the same text that is shown does change the value.
    EXPECT_EQ(f.value, 6.0f);
}

// Four keyboard stops in two rows, drawn in another order than they are read.
struct Stops {
    Context ctx;
    // Left and right of the top row, then of the bottom row; the bottom row's right stop sits
    // a little higher and is taller, as a knob beside a field does.
    const ImVec2 places[4] = {{20, 20}, {300, 20}, {20, 200}, {300, 180}};
    const ImVec2 sizes[4] = {{100, 30}, {100, 30}, {100, 30}, {100, 60}};
    // Indexed in reading order, not in drawing order.
    Response r[4];
    int clicks[4] = {};

    void frame() {
        run_frame(ctx, [&](Ui& ui) {
            // Drawn as 3, 1, 2, 0, so Tab order cannot simply follow drawing order.
            for (int i : {3, 1, 2, 0}) {
                ImGui::SetCursorScreenPos(places[i]);
                // kSenseFocus lets each stop take keyboard focus, so Tab and the click keys can
                // reach it.
                r[i] = ui.allocate_exact_size(sizes[i], kSenseClick | kSenseFocus);
                clicks[i] += r[i].clicked ? 1 : 0;
            }
        });
    }
    void tap(Key k, bool shift = false) {
        ctx.input().modifiers(shift, false, false, false);
        ctx.input().key(k, true);
        ctx.input().key(k, false);
        ctx.input().modifiers(false, false, false, false);
        // Three frames after each key let the queued events reach the toolkit and their effect
        // show.
        for (int i = 0; i < 3; ++i) frame();
    }
    // Gives -1 if no stop has focus, the stop's index if exactly one has it, and 99 if more than
    // one has it.
    int focused() const {
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (r[i].has_focus) found = found == -1 ? i : 99;
        return found;
    }
};

TEST(FocusTest, TabAndShiftTabVisitTheStopsInReadingOrder) {
    Stops s;
    s.frame();
    EXPECT_EQ(s.focused(), -1);
    std::vector<int> forward;
    for (int i = 0; i < 5; ++i) {
        s.tap(kKeyTab);
        forward.push_back(s.focused());
    }
    // After the last stop, Tab wraps back to the first.
    EXPECT_EQ(forward, (std::vector<int>{0, 1, 2, 3, 0}));
    std::vector<int> back;
    for (int i = 0; i < 3; ++i) {
        s.tap(kKeyTab, true);
        back.push_back(s.focused());
    }
    // Shift+Tab from stop 0 wraps to the last stop and then goes backwards.
    EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));
    // Shift+Tab with nothing focused yet starts from the last stop.
    Stops fresh;
    fresh.frame();
    fresh.tap(kKeyTab, true);
    EXPECT_EQ(fresh.focused(), 3);
}

TEST(FocusTest, SpaceOrEnterClicksTheFocusedStopOnly) {
    Stops s;
    s.frame();
    s.tap(kKeyTab);
    s.tap(kKeyTab);
    s.tap(kKeySpace);
    s.tap(kKeyEnter);
    // Two Tabs reach stop 1, and both Space and Enter click it, once each.
    EXPECT_EQ(s.clicks[1], 2);
    EXPECT_EQ(s.clicks[0] + s.clicks[2] + s.clicks[3], 0);
    // Without the window's keyboard focus nothing is focused and Tab does nothing.
    s.ctx.input().focus(false);
    s.tap(kKeyTab);
    EXPECT_EQ(s.focused(), -1);
    s.ctx.input().focus(true);
    s.frame();
    // When window focus returns, the stop that had focus before has it again.
    EXPECT_EQ(s.focused(), 1);
}

TEST(FocusTest, TabGoesOnFromAFieldWhoseTypingEnded) {
    Context ctx;
    float a = 1.0f, b = 2.0f, c = 3.0f;
    Response ra, rb, rc;
    const DragField field{0.0f, 100.0f, 1.0f, ""};
    const auto frame = [&] {
        run_frame(ctx, [&](Ui& ui) {
            // The three fields sit in one row in reading order a, b, c.
            ui.horizontal([&](Ui& row) {
                ra = row.drag_float(a, field);
                rb = row.drag_float(b, field);
                rc = row.drag_float(c, field);
            });
        });
    };
    const auto tap = [&](Key k) {
        ctx.input().key(k, true);
        ctx.input().key(k, false);
        for (int i = 0; i < 3; ++i) frame();
    };
    frame();
    // The first Tab focuses a and the second focuses b.
    tap(kKeyTab);
    tap(kKeyTab);
    EXPECT_TRUE(rb.has_focus);
    EXPECT_FALSE(ra.has_focus);
    ctx.input().text("9");
    tap(kKeyEnter);  // typing ends and the field lets go of the focus
    // The typed "9" replaced b's selected text and was kept when Enter ended typing.
    EXPECT_EQ(b, 9.0f);
    EXPECT_FALSE(rb.has_focus);
    // Focus continues from b even though b has let go of it, so the next stop is c.
    tap(kKeyTab);
    EXPECT_TRUE(rc.has_focus);
    ctx.input().text("7");
    // From c, the last field, Tab wraps around to a.
    tap(kKeyTab);  // Tab ends typing in one field and enters the next
    EXPECT_EQ(c, 7.0f);
    EXPECT_TRUE(ra.has_focus);
    EXPECT_FALSE(rc.has_focus);
}

TEST(SliderTest, KeyboardFocusShowsAndArrowsStepTheValue) {
    Context ctx;
    float v = 50.0f;
    Response r;
    // A linear slider from 0 to 100 with a value field shown beside it.
    Slider slider{0.0f, 100.0f, false, " %", 1, 200.0f};
    slider.value_field = true;
    const auto frame = [&] { run_frame(ctx, [&](Ui& ui) { r = ui.slider_float(v, slider); }); };
    const auto tap = [&](Key k, bool shift) {
        ctx.input().modifiers(shift, false, false, false);
        ctx.input().key(k, true);
        ctx.input().key(k, false);
        ctx.input().modifiers(false, false, false, false);
        for (int i = 0; i < 3; ++i) frame();
    };
    frame();
    tap(kKeyUp, false);
    EXPECT_EQ(v, 50.0f);  // no focus, no step
    EXPECT_FALSE(r.has_focus);
    tap(kKeyTab, false);
    EXPECT_TRUE(r.has_focus);  // the response of slider and field together
    const struct {
        Key key;
        bool shift;
        float value;
    } steps[] = {{kKeyUp, false, 51.0f},
                 {kKeyRight, false, 52.0f},
                 {kKeyDown, true, 51.9f},
                 {kKeyLeft, false, 50.9f}};
    for (const auto& step : steps) {
        tap(step.key, step.shift);
        EXPECT_NEAR(v, step.value, 1e-4) << step.key;
    }
    v = 99.5f;
    // 99.5 + 1 = 100.5, clamped to 100.
    tap(kKeyUp, false);
    EXPECT_EQ(v, 100.0f);  // clamped
    // Tab moves on to the slider's value field, which starts typing with its text selected.
    tap(kKeyTab, false);
    EXPECT_TRUE(r.has_focus);
    ctx.input().text("3");
    for (int i = 0; i < 2; ++i) frame();
    // The typed "3" replaced the selected text, so the value becomes 3, well inside the range.
    EXPECT_EQ(v, 3.0f);
}

TEST(SliderTest, LogarithmicSliderMapsTheMiddleToTheGeometricMean) {
    Context ctx;
    float hz = 1000.0f;
    Response r;
    const Slider slider{20.0f, 20000.0f, true, " Hz", 0, 200.0f};
    const auto frame = [&] { run_frame(ctx, [&](Ui& ui) { r = ui.slider_float(hz, slider); }); };
    frame();
    ctx.input().pointer_moved(ImVec2(std::floor(r.centre().x), std::floor(r.centre().y)));
    frame();
    ctx.input().button(0, true);
    frame();
    // The geometric mean of 20 and 20000 is about 632.5; the tolerance is 3% of that, to allow for
    // the pointer sitting on a whole point.
    EXPECT_NEAR(hz, std::sqrt(20.0f * 20000.0f), 0.03f * 632.0f);
    // Far past either end of the track, the value is clamped to that end.
    ctx.input().pointer_moved(ImVec2(r.max.x + 100.0f, r.centre().y));
    frame();
    EXPECT_EQ(hz, 20000.0f);
    ctx.input().pointer_moved(ImVec2(r.min.x - 100.0f, r.centre().y));
    frame();
    EXPECT_EQ(hz, 20.0f);
    ctx.input().button(0, false);
    EXPECT_TRUE([&] {
        frame();
        return r.drag_stopped;
    }());
    ctx.input().pointer_moved(ImVec2(r.max.x, r.centre().y));
    frame();
    // After the drag stops, moving the pointer changes nothing.
    EXPECT_EQ(hz, 20.0f);  // released: no change
}

TEST(SliderTest, LinearSliderClampsAndFollowsThePointer) {
    Context ctx;
    float v = 0.0f;
    Response r;
    const Slider slider{0.0f, 100.0f, false, " %", 1, 200.0f};
    const auto frame = [&] { run_frame(ctx, [&](Ui& ui) { r = ui.slider_float(v, slider); }); };
    frame();
    ctx.input().pointer_moved(ImVec2(std::floor(r.centre().x), std::floor(r.centre().y)));
    frame();
    ctx.input().button(0, true);
    frame();
    // A linear track puts the middle of 0 to 100 near 50.
    EXPECT_NEAR(v, 50.0f, 1.0f);
}

TEST(DragFieldTest, FormatterAndParserReplaceTheNumberText) {
    Field f;
    // Shows a value as "x" followed by its whole part, so the starting 5 shows as "x5".
    f.field.formatter = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "x%d", static_cast<int>(v));
        return std::string(text);
    };
    f.field.parser = [](std::string_view t) -> std::optional<double> {
        // Text without a leading 'x', or with nothing after it, is refused.
        if (t.size() < 2 || t[0] != 'x') return std::nullopt;
        return std::stod(std::string(t.substr(1)));
    };
    f.frame();
    f.ctx.input().pointer_moved(f.last.centre());
    f.ctx.input().button(0, true);
    f.frame();
    f.ctx.input().button(0, false);
    EXPECT_TRUE(f.frame().clicked);
    for (int i = 0; i < 4; ++i) {  // typing starts from the formatted text, "x5"
        f.ctx.input().key(kKeyBackspace, true);
        f.frame();
        f.ctx.input().key(kKeyBackspace, false);
        f.frame();
    }
    f.ctx.input().character('7');  // refused by the parser: the value stays
    f.frame();
    // "7" lacks the 'x', so the parser gives no value and 5 is kept.
    EXPECT_EQ(f.value, 5.0f);
    f.ctx.input().key(kKeyBackspace, true);
    f.frame();
    f.ctx.input().key(kKeyBackspace, false);
    for (char c : std::string("x12")) {
        f.ctx.input().character(static_cast<unsigned char>(c));
        f.frame();
    }
    // While typing, "x1" first sets the value to 1; then "x12" parses to 12, which is clamped to
    // 10.
    EXPECT_EQ(f.value, 10.0f);  // parsed, then clamped to the range
}

TEST(ColumnTest, CentresItemsFromTheSecondFrameAndLimitsTheWidth) {
    Context ctx;
    Response narrow, wide;
    ImVec2 avail{}, column_size{};
    const auto frame = [&] {
        run_frame(ctx, [&](Ui& ui) {
            // A column that is 200 wide and at least 300 high, with its items centred.
            ui.column(Column{200.0f, 300.0f, true}, [&](Ui& c) {
                narrow = c.allocate_exact_size(ImVec2(40.0f, 10.0f), kSenseHover);
                wide = c.allocate_exact_size(ImVec2(260.0f, 10.0f), kSenseHover);
                avail = c.available_size();
            });
            column_size = ImGui::GetItemRectSize();
        });
    };
    frame();
    const float left = narrow.min.x;
    // No widths are known yet in the first frame, so the narrow item starts at the left edge as
    // well.
    EXPECT_EQ(wide.min.x, left);  // first frame: widths unknown, at the left
    frame();
    // (200 - 40) / 2 = 80 points in from the column's left edge.
    EXPECT_FLOAT_EQ(narrow.min.x, left + 80.0f);
    EXPECT_EQ(wide.min.x, left);  // wider than the column: at its left edge
    EXPECT_FLOAT_EQ(avail.x, 200.0f);
    // The item rect is the whole column, and it is at least the stated height even though its two
    // items are much shorter.
    EXPECT_GE(column_size.y, 300.0f);
}

TEST(RowTest, AvailableWidthIsWhatIsLeftBesideTheItems) {
    Context ctx;
    float full = 0.0f, beside = 0.0f;
    run_frame(ctx, [&](Ui& ui) {
        full = ui.available_size().x;
        ui.horizontal([&](Ui& row) {
            row.allocate_exact_size(ImVec2(100.0f, 10.0f), kSenseHover);
            beside = row.available_size().x;
        });
    });
    // Next to a 100-wide item the row has its own width minus that item and the spacing between
    // items.
    EXPECT_FLOAT_EQ(beside, full - 100.0f - ImGui::GetStyle().ItemSpacing.x);
}

}  // namespace
}  // namespace fw::gui
