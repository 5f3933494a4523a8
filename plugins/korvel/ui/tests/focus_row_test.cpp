/*
 * Checks the focus-point editor row by driving draw_focus_editor through headless frames in a 1600
 * by 200 window. RowFixture finds the row's interactive widgets by sweeping the pointer across it
 * and watching which item ImGui reports as hovered. It then clicks and types at the centres of
 * those widgets. With no selected point the row shows only the four selectors; with one selected
 * it shows ten widgets, indexed by Widget, whose fields edit the selected entry of focus.
 */
#include "korvel/ui/focus_row.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string_view>
#include <vector>

#include "spectrum_view_probe.h"

namespace korvel {
namespace {

// The number is the index plus one; a filled circle marks the selected point and an empty one
// marks the rest.
TEST(FocusRow, SelectorTexts) {
    EXPECT_EQ(focus_selector_text(0, false), "1 \u25CB");
    EXPECT_EQ(focus_selector_text(3, true), "4 \u25CF");
}

struct RowFixture : ViewProbe {
    FocusPoints focus{};
    std::optional<std::size_t> selected;
    // Height at which the pointer crosses the row; every sweep and click uses it.
    static constexpr float kRowY = 17.0f;

    // Runs one frame with the row laid out horizontally; focus and selected persist across frames
    // and are read and written by the row.
    void frame() {
        run_sized_frame(ctx, ImVec2(1600.0f, 200.0f), [&](fw::gui::Ui& ui) {
            ui.horizontal([&](fw::gui::Ui& row) { draw_focus_editor(row, focus, selected); });
        });
    }
    // The middle of each widget that takes the pointer, left to right along the row.
    std::vector<float> widgets() {
        // Each new hovered id closes the previous span, and that span's midpoint is recorded
        // unless it was empty space (id 0). One frame per pixel makes the sweep slow but exact.
        std::vector<float> centres;
        ImGuiID current = 0;
        float start = 0.0f;
        for (float x = 0.0f; x < 1600.0f; x += 1.0f) {
            move(x, kRowY);
            frame();
            // The probe's context is made current so ImGui's hovered id can be read from it.
            ctx.make_current();
            const ImGuiID id = ImGui::GetCurrentContext()->HoveredId;
            if (id != current) {
                if (current != 0) centres.push_back((start + x - 1.0f) * 0.5f);
                current = id;
                start = x;
            }
        }
        return centres;
    }
    void click(float x) {
        move(x, kRowY);
        frame();
        press();
        frame();
        release();
        frame();
    }
    // Clicks into a field, clears it with twelve backspaces, types the text one character per
    // frame and commits it with Enter.
    void type(float x, std::string_view text) {
        click(x);
        for (int i = 0; i < 12; ++i) {
            ctx.input().key(fw::gui::kKeyBackspace, true);
            frame();
            ctx.input().key(fw::gui::kKeyBackspace, false);
            frame();
        }
        for (char c : text) {
            ctx.input().character(static_cast<unsigned>(c));
            frame();
        }
        ctx.input().key(fw::gui::kKeyEnter, true);
        frame();
        ctx.input().key(fw::gui::kKeyEnter, false);
        frame();
    }
};

// Order of the widgets as the sweep finds them when a point is selected.
enum Widget { kSel1, kSel2, kSel3, kSel4, kEnabled, kHz, kSens, kWidth, kReset, kRemove };

TEST(FocusRow, SelectorsSelectAndTheFieldsFollow) {
    RowFixture f;
    f.frame();
    ASSERT_EQ(f.widgets().size(), 4u);  // selectors only, then the hint
    f.selected = 0;
    std::vector<float> w = f.widgets();
    ASSERT_EQ(w.size(), 10u);
    f.click(w[kSel3]);
    EXPECT_EQ(f.selected, 2u);
    f.click(w[kSel3]);  // no toggling off
    EXPECT_EQ(f.selected, 2u);
    f.click(w[kSel1]);
    EXPECT_EQ(f.selected, 0u);

    // Unticking Enabled keeps the selection and the point's values.
    f.focus[0] = {440.0f, 0.8f, 9.0f, true};
    f.click(w[kEnabled]);
    EXPECT_FALSE(f.focus[0].enabled);
    EXPECT_EQ(f.selected, 0u);
    EXPECT_EQ(f.focus[0].frequency, 440.0f);
    f.click(w[kEnabled]);
    EXPECT_TRUE(f.focus[0].enabled);

    // Reset zeroes only the sensitivity; frequency, width and enabled stay.
    f.click(w[kReset]);
    EXPECT_EQ(f.focus[0], (Focus{440.0f, 0.8f, 0.0f, true}));
    EXPECT_EQ(f.selected, 0u);

    f.focus[0].sensitivity = 9.0f;
    // Remove returns the point to the default {2000 Hz, 0.5, 0 dB, off} and clears the selection,
    // which hides the fields again.
    f.click(w[kRemove]);
    EXPECT_EQ(f.focus[0], (Focus{2000.0f, 0.5f, 0.0f, false}));
    EXPECT_FALSE(f.selected.has_value());
    EXPECT_EQ(f.widgets().size(), 4u);
}

TEST(FocusRow, FieldsClampTypedAndDraggedValues) {
    RowFixture f;
    f.selected = 1;
    f.focus[1] = {1000.0f, 0.5f, 17.0f, true};
    f.frame();
    const std::vector<float> w = f.widgets();
    ASSERT_EQ(w.size(), 10u);
    // Typed values are clamped: 25000 Hz becomes the 20000 Hz top, and a width of 0.01 becomes the
    // 0.05 minimum.
    f.type(w[kHz], "25000");
    EXPECT_EQ(f.focus[1].frequency, 20000.0f);
    const std::vector<float> w2 = f.widgets();  // the fields' widths follow their texts
    f.type(w2[kWidth], "0.01");
    EXPECT_EQ(f.focus[1].width, 0.05f);

    // Dragging the sensitivity far to the right stops at +18 dB.
    const std::vector<float> w3 = f.widgets();
    f.move(w3[kSens], RowFixture::kRowY);
    f.frame();
    f.press();
    f.frame();
    // Six 40-point steps, one frame each, carry the pointer well past where the value would reach
    // +18.
    for (int i = 1; i <= 6; ++i) {
        f.move(w3[kSens] + 40.0f * static_cast<float>(i), RowFixture::kRowY);
        f.frame();
    }
    f.release();
    f.frame();
    EXPECT_EQ(f.focus[1].sensitivity, 18.0f);
    // Dragging the sensitivity leaves the already clamped frequency as it was.
    EXPECT_EQ(f.focus[1].frequency, 20000.0f);
}

}  // namespace
}  // namespace korvel
