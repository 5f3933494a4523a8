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
    unsigned sense = kSenseClickAndDrag;
    Response last;

    Response frame(float dt = 0.015f) {
        run_frame(
            ctx, [&](Ui& ui) { last = ui.allocate_exact_size(ImVec2(100.0f, 100.0f), sense); }, dt);
        return last;
    }
    void move(float x, float y) { ctx.input().pointer_moved(ImVec2(x, y)); }
    void press() { ctx.input().button(0, true); }
    void release() { ctx.input().button(0, false); }
};

TEST(Interaction, ClickIsPressAndReleaseWithoutDrag) {
    Square s;
    s.frame();  // hovering is known from the second frame of a window on
    s.move(50, 50);
    EXPECT_TRUE(s.frame().hovered);
    s.press();
    Response r = s.frame();
    EXPECT_FALSE(r.clicked);
    ASSERT_TRUE(r.interact_pointer_pos.has_value());
    EXPECT_FLOAT_EQ(r.interact_pointer_pos->x, 50.0f);
    s.release();
    r = s.frame();
    EXPECT_TRUE(r.clicked);
    EXPECT_FALSE(r.double_clicked);
    EXPECT_FALSE(r.drag_stopped);
    EXPECT_FALSE(s.frame().clicked);
}

TEST(Interaction, QuickClickBetweenFramesIsNotLost) {
    Square s;
    s.move(50, 50);
    s.frame();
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
    ctx.input().modifiers(true, false, false, false);
    ctx.input().key(kKeyUp, true);
    ctx.input().key(kKeyUp, false);
    ctx.input().modifiers(false, false, false, false);
    frame();
    EXPECT_TRUE(shift);
    EXPECT_TRUE(pressed);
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
    EXPECT_FALSE(r.clicked);
}

TEST(Interaction, DragOnlySenseStartsAtThePress) {
    Square s;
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
    s.ctx.request_focus(id);
    EXPECT_TRUE(s.frame().has_focus);
    s.press();
    EXPECT_TRUE(s.frame().has_focus);  // a press on the widget keeps it
    s.release();
    s.frame();
    s.move(500, 500);
    s.press();
    s.frame();
    s.release();
    EXPECT_FALSE(s.frame().has_focus);
    // Without window focus nothing has keyboard focus.
    s.ctx.request_focus(id);
    s.ctx.input().focus(false);
    EXPECT_FALSE(s.frame().has_focus);
    s.ctx.input().focus(true);
    EXPECT_TRUE(s.frame().has_focus);
}

TEST(Interaction, MemoryIsTypedPerContext) {
    Context a, b;
    a.memory_insert<std::uint64_t>(7, 5);
    EXPECT_EQ(a.memory_get<std::uint64_t>(7), 5u);
    EXPECT_FALSE(b.memory_get<std::uint64_t>(7).has_value());
    EXPECT_FALSE(a.memory_get<int>(7).has_value());  // another type reads as nothing
    a.memory_insert<std::uint64_t>(7, 9);
    EXPECT_EQ(a.memory_get<std::uint64_t>(7), 9u);
}

TEST(Interaction, AnyButtonDownCountsAllFivePointerButtons) {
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
    EXPECT_NEAR(f.value, 6.0f, 1e-4);
    f.ctx.input().pointer_moved(ImVec2(c.x + 10.0f, c.y - 20.0f));
    f.frame();
    EXPECT_NEAR(f.value, 8.0f, 1e-4);
    f.ctx.input().modifiers(true, false, false, false);
    f.ctx.input().pointer_moved(ImVec2(c.x + 30.0f, c.y - 20.0f));
    f.frame();  // Shift: a tenth of the speed
    EXPECT_NEAR(f.value, 8.2f, 1e-4);
    f.ctx.input().modifiers(false, false, false, false);
    f.ctx.input().pointer_moved(ImVec2(c.x + 300.0f, c.y - 20.0f));
    f.frame();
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
        f.ctx.input().key(kKeyBackspace, true);
        f.frame();
        f.ctx.input().key(kKeyBackspace, false);
        f.frame();
    }
    for (char c : std::string("7.5")) {
        f.ctx.input().character(static_cast<unsigned char>(c));
        f.frame();
    }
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
    f.ctx.input().character('4');
    f.ctx.input().character('2');
    f.frame();
    EXPECT_EQ(f.value, 10.0f);  // typed values are clamped too
    f.ctx.input().key(kKeyEnter, true);
    f.frame();
    f.ctx.input().key(kKeyEnter, false);
    f.frame();
    EXPECT_FALSE(f.ctx.has_focus(f.last.id));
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
    EXPECT_NEAR(hz, std::sqrt(20.0f * 20000.0f), 0.03f * 632.0f);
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
    EXPECT_NEAR(v, 50.0f, 1.0f);
}

TEST(DragFieldTest, FormatterAndParserReplaceTheNumberText) {
    Field f;
    f.field.formatter = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "x%d", static_cast<int>(v));
        return std::string(text);
    };
    f.field.parser = [](std::string_view t) -> std::optional<double> {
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
    EXPECT_EQ(f.value, 5.0f);
    f.ctx.input().key(kKeyBackspace, true);
    f.frame();
    f.ctx.input().key(kKeyBackspace, false);
    for (char c : std::string("x12")) {
        f.ctx.input().character(static_cast<unsigned char>(c));
        f.frame();
    }
    EXPECT_EQ(f.value, 10.0f);  // parsed, then clamped to the range
}

TEST(ColumnTest, CentresItemsFromTheSecondFrameAndLimitsTheWidth) {
    Context ctx;
    Response narrow, wide;
    ImVec2 avail{}, column_size{};
    const auto frame = [&] {
        run_frame(ctx, [&](Ui& ui) {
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
    EXPECT_EQ(wide.min.x, left);  // first frame: widths unknown, at the left
    frame();
    EXPECT_FLOAT_EQ(narrow.min.x, left + 80.0f);
    EXPECT_EQ(wide.min.x, left);  // wider than the column: at its left edge
    EXPECT_FLOAT_EQ(avail.x, 200.0f);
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
    EXPECT_FLOAT_EQ(beside, full - 100.0f - ImGui::GetStyle().ItemSpacing.x);
}

}  // namespace
}  // namespace fw::gui
