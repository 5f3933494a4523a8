/*
 * Calls apply_theme on a fresh Context and checks what it leaves in Dear ImGui's global style and
 * font atlas, and in the context's font table and widget visuals. The checks cover the font sizes
 * and glyph coverage, the exact dark-theme colours and spacing, and the look of each widget state.
 * They also check that a second call restores the same state without adding fonts, and that fonts
 * are rasterised at the display scale.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>

#include "ui/fonts.h"

namespace ui {
namespace {

using fw::gui::Context;
using fw::gui::FontId;

// Packs a float colour into ImGui's 32-bit form so it can be compared exactly with IM_COL32
// values.
ImU32 u32(const ImVec4& c) {
    return ImGui::ColorConvertFloat4ToU32(c);
}

TEST(Theme, FontsAreReferencedInPlace) {
    Context ctx;
    apply_theme(ctx);
    ImFont* body = ImGui::GetIO().FontDefault;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body, ctx.font(FontId{16.0f, fw::gui::kProportional}));
    EXPECT_FLOAT_EQ(body->FontSize, 16.0f);
    ASSERT_GT(body->ConfigDataCount, 0);
    // Comparing pointers shows the atlas points at the embedded font bytes and holds no copy of
    // them.
    EXPECT_EQ(body->ConfigData[0].FontData, fonts::roboto_condensed_regular().data());
    ImFont* title = ctx.font(FontId{26.0f, kMedium});
    EXPECT_EQ(title->ConfigData[0].FontData, fonts::roboto_condensed_medium().data());
    EXPECT_FLOAT_EQ(title->FontSize, 26.0f);
    ImFont* mono = ctx.font(FontId{13.0f, fw::gui::kMonospace});
    // The monospace face is matched by its config name, since no embedded data pointer is compared
    // for it.
    EXPECT_NE(std::strstr(mono->ConfigData[0].Name, "ProggyClean"), nullptr);
}

TEST(Theme, EveryGlyphTheTextsUseIsThere) {
    Context ctx;
    apply_theme(ctx);
    const ImWchar glyphs[] = {u'A', u'é', u'Ö', u'·', u'—', u'–', u'•', u'…', u'−',
                              u'∞', u'○', u'●', u'←', u'→', u'≤', u'≥', u'Ł'};
    const FontId fonts[] = {{11.0f, fw::gui::kProportional},
                            {16.0f, fw::gui::kProportional},
                            {26.0f, kMedium},
                            {12.0f, fw::gui::kMonospace}};
    for (const FontId& id : fonts) {
        ImFont* f = ctx.font(id);
        // FindGlyphNoFallback returns null for a missing glyph instead of a substitute; streaming
        // g prints the failing code point.
        for (ImWchar g : glyphs) EXPECT_NE(f->FindGlyphNoFallback(g), nullptr) << g;
    }
}

TEST(Theme, DarkThemeValues) {
    Context ctx;
    apply_theme(ctx);
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(u32(s.Colors[ImGuiCol_Text]), IM_COL32(232, 233, 236, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_WindowBg]), IM_COL32(14, 15, 17, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_PopupBg]), IM_COL32(25, 27, 31, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_Border]), IM_COL32(44, 47, 53, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_TextSelectedBg]), IM_COL32(110, 6, 46, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_Button]), IM_COL32(35, 38, 43, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_FrameBg]), IM_COL32(35, 38, 43, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_ButtonHovered]), IM_COL32(45, 48, 54, 255));
    EXPECT_EQ(u32(s.Colors[ImGuiCol_FrameBgActive]), IM_COL32(58, 18, 34, 255));
    EXPECT_EQ(s.ItemSpacing.x, 10.0f);
    EXPECT_EQ(s.ItemSpacing.y, 8.0f);
    EXPECT_EQ(s.FramePadding.x, 12.0f);
    EXPECT_EQ(s.FramePadding.y, 6.0f);
    EXPECT_EQ(s.FrameRounding, 3.0f);
    EXPECT_EQ(s.WindowRounding, 6.0f);
}

TEST(Theme, WidgetStatesRoundBy3AndOnlyHoveredAndPressedGrow) {
    Context ctx;
    apply_theme(ctx);
    const fw::gui::WidgetVisuals& v = ctx.visuals();
    const struct {
        const fw::gui::WidgetLook& look;
        Color32 fill, outline;
        float expansion;
    } states[] = {
        {v.inactive, Color32::rgb(35, 38, 43), Color32::rgb(44, 47, 53), 0.0f},
        {v.hovered, Color32::rgb(45, 48, 54), Color32::rgb(78, 82, 90), 1.0f},
        {v.active, Color32::rgb(58, 18, 34), Color32::rgb(255, 1, 96), 1.0f},
    };
    for (const auto& s : states) {
        EXPECT_EQ(s.look.fill, s.fill);
        EXPECT_EQ(s.look.outline, s.outline);
        EXPECT_EQ(s.look.outline_width, 1.0f);
        EXPECT_EQ(s.look.rounding, 3.0f);
        // Only the hovered and active states grow by one point; the resting state keeps its size.
        EXPECT_EQ(s.look.expansion, s.expansion);
    }
    EXPECT_EQ(v.text_cursor, Color32::rgb(192, 222, 255));
    EXPECT_EQ(v.text_cursor_width, 2.0f);
}

TEST(Theme, SecondCallGivesTheSameFontsAndStyle) {
    Context ctx;
    apply_theme(ctx);
    const ImGuiStyle first = ImGui::GetStyle();
    const int fonts = ImGui::GetIO().Fonts->Fonts.Size;
    // The text colour is spoiled on purpose so that the second call has to rewrite it.
    ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(1, 0, 0, 1);
    apply_theme(ctx);
    // The whole style struct is compared byte for byte, so every field must come back as it was.
    EXPECT_EQ(std::memcmp(&first, &ImGui::GetStyle(), sizeof first), 0);
    // An unchanged font count shows the second call adds nothing to the atlas.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, fonts);
    const auto& keys = ctx.fonts().families.front().keys;
    ASSERT_EQ(ctx.fonts().families.front().name, fw::gui::kProportional);
    // The proportional family stays first and keeps these keys in this order after both calls.
    EXPECT_EQ(keys, (std::vector<std::string>{"regular", "ProggyClean", "fallback"}));
}

TEST(Theme, FontsFollowTheDisplayScale) {
    Context ctx;
    ctx.set_pixels_per_point(2.0f);
    apply_theme(ctx);
    ImFont* body = ImGui::GetIO().FontDefault;
    // At 2 pixels per point the 16-point body font is rasterised at 32 pixels and scaled by one
    // half for layout.
    EXPECT_FLOAT_EQ(body->FontSize, 32.0f);                // rasterised for the pixels...
    EXPECT_FLOAT_EQ(body->FontSize * body->Scale, 16.0f);  // ...laid out in points
}

}  // namespace
}  // namespace ui
