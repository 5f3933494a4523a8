// The spectrum view driven frame by frame with pointer input, no window behind it.
#include <gtest/gtest.h>

#include <cmath>

#include "headless.h"
#include "korvel/ui/editor_state.h"
#include "korvel/ui/spectrum_edit.h"
#include "korvel/ui/spectrum_view.h"
#include "spectrum_view_probe.h"

namespace korvel {
namespace {

using fw::gui::Ui;

// Drives the real draw_spectrum on a headless context, one frame per step. Clicks, drags, Shift
// and the wheel pass through the toolkit's own hover, double-click and drag detection before they
// reach the editor state.
struct SpectrumFixture : ViewProbe {
    Settings working;
    EditorState state = EditorState::create();
    // Recomputed in each draw from the same cursor and available size the view sees, so the tests
    // map frequencies and levels onto the plot actually drawn.
    PlotArea plot;

    SpectrumFixture() { frame(); }  // hovering is known from a window's second frame on
    void draw(Ui& ui) {
        const ImVec2 min = ui.cursor(), avail = ui.available_size();
        plot = plot_area(min, ImVec2(min.x + avail.x, min.y + spectrum_view_height(avail.y)));
        draw_spectrum(ui, working, state);
    }
    void frame() {
        fw::gui::testing::run_frame(ctx, [&](Ui& ui) { draw(ui); });
    }
    // The toolkit floors pointer positions; so do the tests, to know the exact place.
    void move(ImVec2 p) { ctx.input().pointer_moved(ImVec2(std::floor(p.x), std::floor(p.y))); }
    // Press and release each get their own frame so the toolkit sees a full click. Two calls in a
    // row make the double click the tests rely on.
    void click() {
        press();
        frame();
        release();
        frame();
    }
    // Floored like move(), so frequency_at(at(f, s)) is the frequency the editor actually
    // receives, not f itself.
    ImVec2 at(float frequency, float sensitivity) const {
        return {std::floor(frequency_to_x(frequency, plot)),
                std::floor(focus_to_y(sensitivity, plot))};
    }
    float frequency_at(ImVec2 p) const { return x_to_frequency(p.x, plot); }
    // Press at `from`, then move to each place in turn, a frame each.
    void drag(ImVec2 from, std::initializer_list<ImVec2> path) {
        move(from);
        frame();
        press();
        frame();
        for (ImVec2 p : path) {
            move(p);
            frame();
        }
    }
};

TEST(SpectrumFrames, DoubleClicksPlacePointsUntilAllFourAreOn) {
    SpectrumFixture f;
    const ImVec2 p500 = f.at(500.0f, 9.0f);
    f.move(p500);  // the height plays no part
    f.frame();
    f.click();
    EXPECT_FALSE(f.working.focus[0].enabled);  // one click is not enough
    f.click();
    EXPECT_TRUE(f.working.focus[0].enabled);
    // The point lands at the floored pointer's frequency, not at exactly 500 Hz. It gets
    // sensitivity 0 and width 0.5 whatever the pointer height, and becomes selected without
    // starting a drag.
    EXPECT_FLOAT_EQ(f.working.focus[0].frequency, f.frequency_at(p500));
    EXPECT_EQ(f.working.focus[0].sensitivity, 0.0f);
    EXPECT_EQ(f.working.focus[0].width, 0.5f);
    EXPECT_EQ(f.state.selected_point, 0u);
    EXPECT_FALSE(f.state.drag_target.has_value());

    f.move(f.at(3000.0f, 0.0f));
    f.frame();
    f.click();
    f.click();
    EXPECT_TRUE(f.working.focus[1].enabled);
    EXPECT_FLOAT_EQ(f.working.focus[1].frequency, f.frequency_at(f.at(3000.0f, 0.0f)));
    EXPECT_EQ(f.state.selected_point, 1u);

    // With all four slots enabled, a double click finds no free slot, so the points and the
    // selection stay as they were.
    f.working.focus[2].enabled = f.working.focus[3].enabled = true;
    const FocusPoints before = f.working.focus;
    f.move(f.at(8000.0f, -5.0f));
    f.frame();
    f.click();
    f.click();
    EXPECT_EQ(f.working.focus, before);
    EXPECT_EQ(f.state.selected_point, 1u);
}

// At 5 and 10 frames a second a double click still places a point, and two clicks 450 ms
// apart still do not, wherever the frames fall between the events.
TEST(SpectrumFrames, SlowFramesKeepDoubleClicksApartFromTwoClicks) {
    // Frame spacings of 200 and 100 ms are each tried at five offsets a fifth of the spacing apart
    // (0, 40, ... 160 ms for 200). The second click comes at 91 ms or at 450 ms.
    for (const int spacing : {200, 100}) {
        for (int phase = 0; phase < spacing; phase += spacing / 5) {
            for (const int second_ms : {91, 450}) {
                SpectrumFixture f;
                const ImVec2 p = f.at(500.0f, 0.0f);
                f.move(p);
                f.frame();
                // Each click lasts 1 ms, far shorter than either frame spacing, so several pointer
                // events can arrive between one frame and the next.
                fw::gui::testing::play_clicks(f.ctx, p, {{0, 1}, {second_ms, second_ms + 1}},
                                              fw::gui::testing::frames_every(spacing, phase, 2000),
                                              [&](Ui& ui) { f.draw(ui); });
                EXPECT_EQ(f.working.focus[0].enabled, second_ms == 91)
                    << "second click at " << second_ms << " ms, frames " << spacing
                    << " ms apart from " << phase << " ms";
                // Slot 1 stays off, so the two clicks never place more than one point.
                EXPECT_FALSE(f.working.focus[1].enabled);
            }
        }
    }
}

TEST(SpectrumFrames, DoubleClickAtTheEdgesAndInTheMargins) {
    SpectrumFixture f;
    // On the plot's left and right edges a double click places 20 Hz and about 20 kHz. 20 px into
    // the left margin, still inside the view, it places nothing.
    f.move({f.plot.left, f.plot.mid()});
    f.frame();
    f.click();
    f.click();
    EXPECT_FLOAT_EQ(f.working.focus[0].frequency, 20.0f);
    f.move({f.plot.right, f.plot.mid()});
    f.frame();
    f.click();
    f.click();
    EXPECT_NEAR(f.working.focus[1].frequency, 20000.0f, 0.1f);
    f.move({f.plot.left - 20.0f, f.plot.mid()});  // inside the view, left of the plot
    f.frame();
    f.click();
    f.click();
    EXPECT_FALSE(f.working.focus[2].enabled);
}

TEST(SpectrumFrames, DragMovesAPointThenReleaseKeepsTheSelection) {
    SpectrumFixture f;
    f.working.focus[1] = {1000.0f, 0.5f, 0.0f, true};
    const ImVec2 c = f.at(1000.0f, 0.0f);
    f.drag(c, {{c.x + 3.0f, c.y}, {c.x + 8.0f, c.y}});  // the drag starts past the threshold
    // The press picks slot 1 and selects it once the drag begins.
    EXPECT_EQ(f.state.drag_target, 1u);
    EXPECT_EQ(f.state.selected_point, 1u);
    const ImVec2 to = f.at(4000.0f, 12.0f);
    f.move(to);
    f.frame();
    // Without Shift the point sits exactly under the pointer on both axes.
    EXPECT_FLOAT_EQ(f.working.focus[1].frequency, f.frequency_at(to));
    EXPECT_FLOAT_EQ(f.working.focus[1].sensitivity, y_to_sensitivity(to.y, f.plot));
    f.move({f.plot.right + 300.0f, f.plot.top - 300.0f});  // far outside: clamped
    f.frame();
    EXPECT_EQ(f.working.focus[1].frequency, 20000.0f);
    EXPECT_EQ(f.working.focus[1].sensitivity, 18.0f);
    // Release ends the drag and keeps the selection; dragging never touched the width.
    f.release();
    f.frame();
    EXPECT_FALSE(f.state.drag_target.has_value());
    EXPECT_EQ(f.state.selected_point, 1u);
    EXPECT_EQ(f.working.focus[1].width, 0.5f);
}

TEST(SpectrumFrames, ShiftDragTrailsThePointer) {
    SpectrumFixture f;
    f.working.focus[0] = {1000.0f, 0.5f, 0.0f, true};
    const ImVec2 c = f.at(1000.0f, 0.0f);
    // One 8 px step is enough to pass the drag threshold and grab slot 0.
    f.drag(c, {{c.x + 8.0f, c.y}});
    ASSERT_EQ(f.state.drag_target, 0u);
    const float start = f.working.focus[0].frequency;
    const ImVec2 to = f.at(2000.0f, 0.0f);
    const float goal = f.frequency_at(to);
    f.shift(true);
    f.move(to);
    f.frame();
    // Each frame covers a tenth of what is left, even a frame with no pointer movement. Letting go
    // of Shift snaps the point to the pointer on the next frame.
    const float first = start + (goal - start) * 0.1f;
    EXPECT_NEAR(f.working.focus[0].frequency, first, 0.01f);
    f.frame();
    EXPECT_NEAR(f.working.focus[0].frequency, first + (goal - first) * 0.1f, 0.01f);
    f.shift(false);
    f.frame();
    EXPECT_FLOAT_EQ(f.working.focus[0].frequency, goal);
}

TEST(SpectrumFrames, WheelWidensTheSelectedPointOverTheView) {
    SpectrumFixture f;
    f.working.focus[0] = {1000.0f, 0.5f, 0.0f, true};
    // The pointer is inside the plot, so the view is hovered; with no selection the wheel still
    // changes nothing.
    f.move({f.plot.left + 10.0f, f.plot.top + 10.0f});
    f.wheel(1.0f);
    f.frame();
    EXPECT_EQ(f.working.focus[0].width, 0.5f);  // nothing selected
    f.state.selected_point = 0;
    f.wheel(1.0f);  // one notch: 50 points
    f.frame();
    EXPECT_NEAR(f.working.focus[0].width, 0.6f, 1e-6);
    // Three notches down take 0.3 off, from 0.6 to 0.3.
    f.wheel(-3.0f);
    f.frame();
    EXPECT_NEAR(f.working.focus[0].width, 0.3f, 1e-6);
    f.move({f.plot.left, f.plot.bottom + 200.0f});  // below the view
    f.wheel(5.0f);
    f.frame();
    // Below the view the wheel is ignored even with a point selected.
    EXPECT_NEAR(f.working.focus[0].width, 0.3f, 1e-6);
}

TEST(SpectrumFrames, BandHandlesDragLowAndHighWithTheirGap) {
    SpectrumFixture f;
    f.working.low = 200.0f;
    f.working.high = 1000.0f;
    const float low_x = frequency_to_x(200.0f, f.plot);
    // Pressed anywhere in the view's height, within 12 px horizontally.
    f.drag({low_x, f.plot.top + 5.0f}, {{low_x + 9.0f, f.plot.top + 5.0f}});
    EXPECT_EQ(f.state.drag_target, kDragLow);
    // Low follows the floored pointer and, once dragged to 5 kHz, stops 1 Hz below High, at 999.
    EXPECT_NEAR(f.working.low, x_to_frequency(low_x + 9.0f, f.plot), 0.01f);
    f.move({frequency_to_x(5000.0f, f.plot), f.plot.mid()});
    f.frame();
    EXPECT_EQ(f.working.low, 999.0f);
    f.release();
    f.frame();
    EXPECT_FALSE(f.state.drag_target.has_value());

    f.working.low = 200.0f;  // else both handles are in reach, and Low wins
    const float high_x = frequency_to_x(1000.0f, f.plot);
    // The press 2 px right of High at the plot's bottom is within reach. High is then held to 1 Hz
    // above Low on the left and to 20 kHz past the right edge.
    f.drag({high_x + 2.0f, f.plot.bottom}, {{high_x + 8.0f, f.plot.bottom}});
    EXPECT_EQ(f.state.drag_target, kDragHigh);
    f.move({f.plot.left, f.plot.mid()});
    f.frame();
    EXPECT_EQ(f.working.high, 201.0f);  // 1 Hz above low
    f.move({f.plot.right + 50.0f, f.plot.mid()});
    f.frame();
    EXPECT_EQ(f.working.high, 20000.0f);
    f.release();
    f.frame();
}

}  // namespace
}  // namespace korvel
