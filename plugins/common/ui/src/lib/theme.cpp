/*
 * Sets up the editor's look in three parts. theme_font_set adds three embedded fonts and a medium
 * family to the toolkit's default font set. theme_visuals fills the fw::gui widget colours.
 * write_visuals overlays ImGui style colours, borders, rounding and spacing. apply_theme pushes
 * fonts and visuals into a context, makes that context current, then builds an ImGui style from
 * the dark preset plus these overrides. make_current must run before the ImGui::GetStyle calls,
 * because those act on whichever ImGui context is current.
 */
#include "ui/theme.h"

#include <imgui.h>

#include "ui/fonts.h"

namespace ui {

namespace {

// Converts the packed straight-alpha value into ImGui's float RGBA.
ImVec4 colour(Color32 c) {
    return ImGui::ColorConvertU32ToFloat4(c.straight());
}

// Only the entries named here are written. Every other colour and size keeps what the style
// already held; in apply_theme that is the dark preset.
void write_visuals(ImGuiStyle& s) {
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = colour(kText);
    c[ImGuiCol_WindowBg] = colour(kPanelFill);
    c[ImGuiCol_PopupBg] = colour(kWindowFill);
    c[ImGuiCol_Border] = colour(kOutline);
    c[ImGuiCol_Separator] = colour(kOutline);
    c[ImGuiCol_TableRowBgAlt] = colour(kFaintBg);
    c[ImGuiCol_ScrollbarBg] = colour(kExtremeBg);
    c[ImGuiCol_TextSelectedBg] = colour(kSelectionFill);
    c[ImGuiCol_NavHighlight] = colour(kAccent);
    c[ImGuiCol_DragDropTarget] = colour(kAccent);
    s.WindowBorderSize = 1.0f;
    s.PopupBorderSize = 1.0f;

    // Widget states: the fill goes to both the button and the frame background.
    c[ImGuiCol_Button] = c[ImGuiCol_FrameBg] = colour(kInactiveFill);
    // The chained assignment gives the button and the frame background the same value for each
    // state.
    c[ImGuiCol_ButtonHovered] = c[ImGuiCol_FrameBgHovered] = colour(kHoveredFill);
    c[ImGuiCol_ButtonActive] = c[ImGuiCol_FrameBgActive] = colour(kActiveFill);
    c[ImGuiCol_Header] = colour(kSelectionFill);
    c[ImGuiCol_HeaderHovered] = colour(kHoveredFill);
    c[ImGuiCol_HeaderActive] = colour(kActiveFill);
    c[ImGuiCol_CheckMark] = colour(kText);
    c[ImGuiCol_SliderGrab] = colour(kHoveredOutline);
    c[ImGuiCol_SliderGrabActive] = colour(kAccent);
    c[ImGuiCol_ResizeGrip] = colour(kHoveredOutline);
    c[ImGuiCol_ResizeGripHovered] = colour(Color32::rgb(140, 146, 156));
    c[ImGuiCol_ResizeGripActive] = colour(kAccent);
    c[ImGuiCol_ScrollbarGrab] = colour(kInactiveFill);
    c[ImGuiCol_ScrollbarGrabHovered] = colour(kHoveredFill);
    c[ImGuiCol_ScrollbarGrabActive] = colour(kActiveFill);
    c[ImGuiCol_Tab] = colour(kInactiveFill);
    c[ImGuiCol_TabHovered] = colour(kHoveredFill);
    c[ImGuiCol_TabActive] = colour(kActiveFill);
    // Inactive and collapsed title bars share the popup fill. The active title bar uses the
    // inactive widget fill.
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgCollapsed] = colour(kWindowFill);
    c[ImGuiCol_TitleBgActive] = colour(kInactiveFill);
    c[ImGuiCol_PlotLines] = c[ImGuiCol_PlotHistogram] = colour(kAccent);
    s.FrameBorderSize = 1.0f;
    s.FrameRounding = 3.0f;
    s.GrabRounding = 3.0f;
    s.TabRounding = 3.0f;
    s.ScrollbarRounding = 3.0f;
    s.ChildRounding = 3.0f;
    s.WindowRounding = 6.0f;
    s.PopupRounding = 6.0f;

    // Horizontal and vertical gaps between items, then the inner padding of framed widgets.
    s.ItemSpacing = ImVec2(10.0f, 8.0f);
    s.FramePadding = ImVec2(12.0f, 6.0f);
}

}  // namespace

// Starting from the toolkit defaults keeps its own fonts available; the medium family below lists
// "ProggyClean". Each source records the embedded bytes by pointer and length under a key.
fw::gui::FontSet theme_font_set() {
    fw::gui::FontSet set = fw::gui::FontSet::defaults();
    const auto add = [&](const char* key, std::span<const unsigned char> data) {
        set.sources.push_back({key, data.data(), data.size(), 0});
    };
    add("regular", fonts::roboto_condensed_regular());
    add("medium", fonts::roboto_condensed_medium());
    add("fallback", fonts::dejavu_sans());

    // The toolkit's fonts stay behind ours; the fallback fills in symbols none of them has.
    fw::gui::FontFamily* proportional = set.family(fw::gui::kProportional);
    proportional->keys.insert(proportional->keys.begin(), "regular");
    proportional->keys.push_back("fallback");
    // These are the point sizes the proportional family is offered in. The monospace family gets
    // only 12 and 13.
    proportional->sizes = {11.0f, 12.0f, 13.0f, 14.0f, 16.0f};
    fw::gui::FontFamily* mono = set.family(fw::gui::kMonospace);
    mono->keys.push_back("fallback");
    mono->sizes = {12.0f, 13.0f};
    // Adds a third family under kMedium with one size, 26. The gallery's title uses it, and the
    // toolkit font and the fallback back it up.
    set.families.push_back({std::string(kMedium), {"medium", "ProggyClean", "fallback"}, {26.0f}});

    // Latin with its first extension, and the symbols the editor's texts use.
    set.glyph_ranges = {0x0020, 0x017F, 0x2013, 0x2014, 0x2022, 0x2022, 0x2026,
                        0x2026, 0x2190, 0x2193, 0x2212, 0x2212, 0x221E, 0x221E,
                        0x2264, 0x2265, 0x25CB, 0x25CB, 0x25CF, 0x25CF, 0};
    // The glyph list above holds inclusive first/last code-point pairs, ended by 0.
    set.body_size = kBodySize;
    return set;
}

fw::gui::WidgetVisuals theme_visuals() {
    fw::gui::WidgetVisuals v;
    // Hovered and active states brighten the text colour and change the last field from 0 to 1.
    // The outline goes from kOutline to kHoveredOutline to kAccent.
    v.inactive = {kInactiveFill, kOutline, 1.0f, kText, 3.0f, 0.0f};
    v.hovered = {kHoveredFill, kHoveredOutline, 1.0f, Color32::rgb(240, 240, 240), 3.0f, 1.0f};
    v.active = {kActiveFill, kAccent, 1.0f, Color32::rgb(255, 255, 255), 3.0f, 1.0f};
    v.text_cursor = Color32::rgb(192, 222, 255);
    v.text_cursor_width = 2.0f;
    v.editing_fill = kExtremeBg;
    return v;
}

// Fonts and visuals go into the fw::gui context first. The ImGui style is only touched once the
// context is current.
void apply_theme(fw::gui::Context& ctx) {
    ctx.set_fonts(theme_font_set());
    ctx.visuals() = theme_visuals();
    ctx.make_current();
    // The style is edited as a copy and assigned back in one step. StyleColorsDark only rewrites
    // colours, so sizes that write_visuals leaves alone keep their current values.
    ImGuiStyle style = ImGui::GetStyle();
    ImGui::StyleColorsDark(&style);
    write_visuals(style);
    ImGui::GetStyle() = style;
}

}  // namespace ui
