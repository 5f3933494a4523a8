/*
 * Shows context help: while a widget is hovered or has focus, its text becomes the editor's shared
 * help line, and help labels draw in body-size caption grey.
 */
#include "korvel/ui/help.h"

#include "ui/theme.h"
#include "ui/widgets.h"

namespace korvel {

void set_help_on_hover(const fw::gui::Response& response, EditorState& state,
                       std::string_view text) {
    if (response.hovered || response.has_focus) state.help_text.assign(text);
}

void help_label(fw::gui::Ui& ui, std::string_view text) {
    ui.label(text, fw::gui::FontId{::ui::kBodySize, fw::gui::kProportional}, ::ui::kCaptionGrey);
}

}  // namespace korvel
