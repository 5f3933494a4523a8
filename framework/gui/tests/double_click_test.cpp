// Double clicks counted by the button events' own times, whatever the frame rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "headless.h"

namespace fw::gui {
namespace {

using testing::frames_every;
using testing::play_clicks;
using testing::TimedClick;

// What the frames of a timeline showed: presses and double clicks as the toolkit reports them,
// and the clicks a 100 x 100 square at the window's top-left corner reported.
struct Seen {
    int presses = 0;
    int doubles = 0;
    int clicked = 0;
    int double_clicked = 0;
};

Seen play(const std::vector<TimedClick>& clicks, const std::vector<int>& frames_ms,
          std::uint32_t clock_start = 5000) {
    Context ctx;
    Seen seen;
    const auto body = [&](Ui& ui) {
        const Response r = ui.allocate_exact_size(ImVec2(100.0f, 100.0f), kSenseClickAndDrag);
        seen.presses += ImGui::IsMouseClicked(0) ? 1 : 0;
        seen.doubles += ImGui::IsMouseDoubleClicked(0) ? 1 : 0;
        seen.clicked += r.clicked ? 1 : 0;
        seen.double_clicked += r.double_clicked ? 1 : 0;
    };
    // Two frames first: hovering is known from a window's second frame on.
    testing::run_frame(ctx, body);
    ctx.input().pointer_moved(ImVec2(40.0f, 40.0f));
    testing::run_frame(ctx, body);
    play_clicks(ctx, ImVec2(40.0f, 40.0f), clicks, frames_ms, body, clock_start);
    return seen;
}

// A click as `xdotool click` makes it: the release follows the press at once.
TimedClick tap(int at_ms, ImVec2 offset = {0.0f, 0.0f}) {
    return {at_ms, at_ms + 1, offset};
}

TEST(DoubleClick, CountsByTheEventsTimesAtAnyFrameRate) {
    struct Case {
        std::string name;
        std::vector<TimedClick> clicks;
        int presses;
        int doubles;
    };
    // The toolkit's double-click time is 0.30 s and its distance 6 points.
    const std::vector<Case> cases = {
        {"xdotool --repeat 2 --delay 90", {tap(0), tap(91)}, 2, 1},
        {"held presses 250 ms apart", {{0, 120, {}}, {250, 370, {}}}, 2, 1},
        {"290 ms apart", {tap(0), tap(290)}, 2, 1},
        {"310 ms apart", {tap(0), tap(310)}, 2, 0},
        {"two slow clicks", {tap(0), tap(450)}, 2, 0},
        {"third quick click is not another double", {tap(0), tap(91), tap(182)}, 3, 1},
        {"two double clicks", {tap(0), tap(91), tap(500), tap(591)}, 4, 2},
        {"second press 8 points away", {tap(0), tap(91, {8.0f, 0.0f})}, 2, 0},
        {"second press 5 points away", {tap(0), tap(91, {3.0f, 4.0f})}, 2, 1},
        {"second press 5.6 points away, across whole points",
         {tap(0, {0.9f, 0.0f}), tap(91, {6.5f, 0.0f})},
         2,
         1},
    };
    // Frames at 5, 10 and about 60 a second, starting at every phase against the events.
    for (const int spacing : {200, 100, 16}) {
        for (int phase = 0; phase < spacing; phase += spacing / 8 + 1) {
            for (const Case& c : cases) {
                const Seen seen = play(c.clicks, frames_every(spacing, phase, 3000));
                const std::string where = c.name + ", frames " + std::to_string(spacing) +
                                          " ms apart from " + std::to_string(phase) + " ms";
                EXPECT_EQ(seen.presses, c.presses) << where;
                EXPECT_EQ(seen.doubles, c.doubles) << where;
                EXPECT_EQ(seen.clicked, c.presses) << where;
                EXPECT_EQ(seen.double_clicked, c.doubles) << where;
            }
        }
    }
}

// Events that pile up while no frame runs are still told apart by their own times, however
// few frames then deliver them.
TEST(DoubleClick, EventsHeldUpByAStallKeepTheirTimes) {
    struct Case {
        std::string name;
        std::vector<TimedClick> clicks;
        std::vector<int> frames_ms;
        int doubles;
    };
    const std::vector<Case> cases = {
        // Shown 16 ms apart after the stall, the toolkit's frame clock would call it double.
        {"two slow clicks, one frame after a stall",
         {tap(0), tap(450)},
         frames_every(16, 1000, 1200),
         0},
        {"two slow clicks, adjacent frames at 10 fps",
         {tap(10), tap(420)},
         frames_every(100, 400, 1500),
         0},
        {"double click, one frame after a stall",
         {tap(0), tap(91)},
         frames_every(16, 1000, 1200),
         1},
        {"press, release and press in one frame",
         {{10, 40, {}}, {120, 160, {}}},
         frames_every(200, 190, 1500),
         1},
        {"double click, frames 1 s apart", {tap(0), tap(91)}, frames_every(1000, 500, 6000), 1},
    };
    for (const Case& c : cases) {
        const Seen seen = play(c.clicks, c.frames_ms);
        EXPECT_EQ(seen.presses, static_cast<int>(c.clicks.size())) << c.name;
        EXPECT_EQ(seen.doubles, c.doubles) << c.name;
        EXPECT_EQ(seen.clicked, static_cast<int>(c.clicks.size())) << c.name;
        EXPECT_EQ(seen.double_clicked, c.doubles) << c.name;
    }
}

TEST(DoubleClick, CountsAcrossTheWrapOfTheEventClock) {
    for (const std::uint32_t start : {0xFFFFFFFFu - 40u, 0xFFFFFFFFu - 400u, 0u}) {
        const Seen quick = play({tap(0), tap(91)}, frames_every(200, 0, 1200), start);
        EXPECT_EQ(quick.doubles, 1) << start;
        const Seen slow = play({tap(0), tap(450)}, frames_every(200, 0, 1200), start);
        EXPECT_EQ(slow.doubles, 0) << start;
    }
}

// A press and its release each reach the toolkit with the pointer where they happened, so a
// late frame neither moves a press nor loses a click that ended on the widget.
TEST(DoubleClick, ButtonEventsShowThePointerWhereTheyHappened) {
    Context ctx;
    Response r;
    const auto frame = [&] {
        testing::run_frame(
            ctx, [&](Ui& ui) { r = ui.allocate_exact_size(ImVec2(100.0f, 100.0f), kSenseClick); },
            0.2f);
    };
    frame();
    ctx.input().pointer_moved(ImVec2(30.0f, 30.0f));
    frame();
    ctx.input().button(0, true, 100);
    ctx.input().pointer_moved(ImVec2(60.0f, 30.0f));
    ctx.input().button(0, false, 150);
    ctx.input().pointer_moved(ImVec2(300.0f, 300.0f));  // off the square before the frame
    frame();
    ASSERT_TRUE(r.interact_pointer_pos.has_value());
    EXPECT_EQ(r.interact_pointer_pos->x, 30.0f);
    frame();
    EXPECT_TRUE(r.clicked);
    frame();
    EXPECT_FALSE(r.hovered);  // the frames after show the pointer where it is
}

}  // namespace
}  // namespace fw::gui
