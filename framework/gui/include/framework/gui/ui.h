#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/color.h"
#include "framework/gui/context.h"

namespace fw::gui {

// What an allocated rectangle reacts to.
enum Sense : unsigned {
    kSenseHover = 0,
    kSenseClick = 1u << 0,
    kSenseDrag = 1u << 1,
    // Takes keyboard focus: a stop for Tab and Shift+Tab.
    kSenseFocus = 1u << 2,
    kSenseClickAndDrag = kSenseClick | kSenseDrag,
};

struct Response {
    ImGuiID id = 0;
    ImVec2 min{}, max{};
    bool hovered = false;
    // Pressed and released on the widget without becoming a drag, or, for a widget that
    // takes keyboard focus, Space or Enter pressed while it has it.
    bool clicked = false;
    // The click that completes a double click of the primary button.
    bool double_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    bool has_focus = false;
    // Where the pointer is while it presses or drags the widget.
    std::optional<ImVec2> interact_pointer_pos;

    ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    ImVec2 size() const { return {max.x - min.x, max.y - min.y}; }
};

enum class Align { kMin, kCenter, kMax };
struct Anchor {
    Align x = Align::kMin;
    Align y = Align::kMin;
};

struct MeshVertex {
    ImVec2 pos;
    Color32 colour;
};

// An untextured triangle mesh with a colour per vertex.
struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

struct DragField {
    float min = 0.0f;
    float max = 1.0f;
    float speed = 1.0f;
    std::string_view suffix;
    // Decimals shown: at least `min_decimals`, at most `max_decimals`; negative picks them
    // from the speed and the display scale.
    int min_decimals = -1;
    int max_decimals = -1;
    // A text of its own for the value, and its reader for typed text (no value: refused).
    // Without them the field shows the number and the suffix and reads plain numbers.
    std::function<std::string(double)> formatter = {};
    std::function<std::optional<double>(std::string_view)> parser = {};
};

// A top-down column of a fixed width; inside it the available width is the column's.
struct Column {
    float width = 0.0f;
    float min_height = 0.0f;
    // Each item centred in the width. An item's width is known only once it is drawn, so it
    // is placed by its width in the previous frame (in the first frame, at the left).
    bool centre_items = false;
};

struct Slider {
    float min = 0.0f;
    float max = 1.0f;
    bool logarithmic = false;
    std::string_view suffix;
    int decimals = -1;
    float width = 0.0f;  // 0: the style's slider width
    // A typed-in field beside the slider instead of a plain text; typed values are clamped.
    bool value_field = false;
};

// The widget operations the views use, on the current layout of a context.
class Ui {
  public:
    explicit Ui(Context& ctx) : ctx_(ctx) {}
    Context& ctx() const { return ctx_; }

    // The identity the next allocation gets from the layout's automatic sequence.
    ImGuiID next_auto_id();
    ImGuiID make_id(std::string_view text) const;

    Response allocate_exact_size(ImVec2 size, unsigned sense);
    // Interaction on a rectangle the caller placed itself.
    Response interact(ImVec2 min, ImVec2 max, ImGuiID id, unsigned sense);
    // Extra space before the next item, along the layout's direction.
    void add_space(float points);
    // Lays out what `body` adds side by side, in one row.
    void horizontal(const std::function<void(Ui&)>& body);
    void column(const Column& column, const std::function<void(Ui&)>& body);
    // Places the next toolkit widget a caller draws itself in this layout.
    void next_item();
    // In a row, the room beside the items placed so far.
    ImVec2 available_size() const;
    ImVec2 cursor() const;

    ImDrawList* painter() const;

    void request_focus(ImGuiID id) { ctx_.request_focus(id); }
    bool has_focus(ImGuiID id) const { return ctx_.has_focus(id); }
    // Makes the toolkit widget drawn last a stop for Tab, with the focus ring while it has
    // keyboard focus; true when Space or Enter presses it then.
    bool focus_stop_last_item();
    // The keyboard focus ring around a widget's rectangle, drawn only while it has focus.
    void focus_ring(const Response& r) const;

    // Pointer movement since the previous frame, in points.
    ImVec2 pointer_delta() const;
    std::optional<ImVec2> hover_pos() const;
    bool shift() const;
    bool any_button_down() const;
    bool primary_down() const;
    bool key_pressed(Key key) const;
    float scroll_y() const;
    float pixels_per_point() const { return ctx_.pixels_per_point(); }

    void label(std::string_view text, FontId font, Color32 colour);
    // A numeric field: drag right or up to raise, click to type.
    Response drag_float(float& value, const DragField& field);
    Response slider_float(float& value, const Slider& slider);
    // A tooltip with the text while the response's widget is hovered.
    void hover_text(const Response& r, std::string_view text);

    // Text placed with its anchor point at `pos`; returns the rectangle it covers.
    std::pair<ImVec2, ImVec2> text(ImVec2 pos, Anchor anchor, std::string_view text, FontId font,
                                   Color32 colour) const;

  private:
    void measure_centred_item();

    Context& ctx_;
    bool horizontal_ = false;
    bool centred_ = false;
    float column_left_ = 0.0f;
    float column_width_ = 0.0f;
    ImGuiID column_id_ = 0;
    int items_ = 0;
    bool after_space_ = false;
};

void paint_mesh(ImDrawList* painter, const Mesh& mesh);
void paint_polyline(ImDrawList* painter, std::span<const ImVec2> points, float width,
                    Color32 colour);

// Decimals a drag field shows so one point of movement stays visible: ceil(log10(1 / (p s)))
// for speed s and p pixels per point, limited to 0..15.
int auto_decimals(float speed, float pixels_per_point);
// The shortest text with `min` to `max` decimals that reads back as the value.
std::string format_decimals(double value, int min_decimals, int max_decimals);
// Upper case for captions, beyond ASCII as well.
std::string to_upper(std::string_view utf8);

}  // namespace fw::gui
