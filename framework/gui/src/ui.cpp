/*
 * Builds widgets and layout on top of ImGui's internal API. Each widget calls next_item for its
 * row or centred-column placement, takes an auto ID from the context's counter, reserves its rect
 * with ItemSize and ItemAdd, and gets a Response from interact. interact tracks press, click and
 * drag per ID in the window's state storage. The Context supplies focus stops, visuals, fonts and
 * a typed memory that carries state between frames: the single TextEdit for drag fields being
 * typed into, the caret blink timing, and the widths of centred items, which are read one frame
 * after they are measured. Free helpers paint meshes and polylines and choose how many decimals to
 * show.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "framework/gui/ui.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace fw::gui {

namespace {

// Bit flags kept per ID in state storage: bit 0 records that the press was a double click, bit 1
// that a drag has begun.
constexpr int kPressWasDouble = 1;
constexpr int kDragging = 2;

ImGuiID state_key(ImGuiID id) {
    // The widget ID is hashed together with a fixed label, so the storage key differs from the
    // widget ID itself.
    return ImHashStr("##fw-interaction", 0, id);
}

// Where a centred column keeps the width of its n-th item.
std::uint64_t centred_item_key(ImGuiID column, int n) {
    // The high 32 bits identify the column and the low bits hold the item index, so a column's
    // items get consecutive keys under one prefix.
    return (std::uint64_t{ImHashStr("##fw-centred", 0, column)} << 32) |
           static_cast<std::uint32_t>(n);
}

// Text being typed into a drag field; one field at a time takes typing. A field is entered
// with its whole text selected, so what is typed replaces it.
struct TextEdit {
    ImGuiID id = 0;
    std::string text;
    bool all_selected = true;
    // The shown text is rounded: it becomes the value only once the user has edited it.
    bool edited = false;
};
// One fixed memory key is shared by all drag fields, which is why only one field can be in text
// entry at a time.
constexpr std::uint64_t kTextEditKey = 0xF0A7'0000'0000'0001ull;

// Leading and trailing spaces are allowed. Empty text, trailing junk such as "1.5x", and results
// that are not finite (for example "inf", or an overflow to HUGE_VALF) fail and leave out
// unchanged.
bool parse_float(const std::string& text, float& out) {
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    if (*begin == '\0') return false;
    char* end = nullptr;
    const float v = std::strtof(begin, &end);
    if (end == begin) return false;
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// The field whose caret blinks and the time its text entry began.
struct CaretBlink {
    ImGuiID id = 0;
    double since = 0.0;
};
constexpr std::uint64_t kCaretBlinkKey = 0xF0A7'0000'0000'0002ull;

// The caret shows for 0.5 s and hides for 0.5 s, starting shown when the field takes text.
bool caret_shown(Context& ctx, ImGuiID id) {
    // The blink clock restarts whenever a different field shows a caret.
    std::optional<CaretBlink> blink = ctx.memory_get<CaretBlink>(kCaretBlinkKey);
    if (!blink || blink->id != id) {
        blink = CaretBlink{id, ctx.time()};
        ctx.memory_insert(kCaretBlinkKey, *blink);
    }
    // With 1.3 s since the start, fmod gives 0.3 and the caret shows; at 1.7 s it is 0.7 and the
    // caret is hidden.
    return std::fmod(ctx.time() - blink->since, 1.0) < 0.5;
}

// Drops the last character of UTF-8 text.
void pop_character(std::string& text) {
    // Strips trailing continuation bytes and then the lead byte: "aé" (61 C3 A9) becomes "a".
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty()) text.pop_back();
}

bool pressed_any(std::initializer_list<Key> keys, bool repeat) {
    for (Key k : keys)
        if (ImGui::IsKeyPressed(k, repeat)) return true;
    return false;
}

float clamp_to(float v, float lo, float hi) {
    // NaN is pulled to the lower bound.
    if (std::isnan(v)) return lo;
    return std::min(std::max(v, lo), hi);
}

}  // namespace

ImGuiID Ui::next_auto_id() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID seed = window->IDStack.back();
    char label[32];
    // The label carries the context's running index for the current ID-stack seed, so an ID
    // depends on the order in which widgets are created under that seed.
    std::snprintf(label, sizeof label, "##auto%d", ctx_.next_auto_index(seed));
    return window->GetID(label);
}

ImGuiID Ui::make_id(std::string_view text) const {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    return window->GetID(text.data(), text.data() + text.size());
}

Response Ui::allocate_exact_size(ImVec2 size, unsigned sense) {
    // next_item runs before the cursor is read, because it may move the cursor for row spacing or
    // centring.
    next_item();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = next_auto_id();
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size);
    ImGui::ItemAdd(bb, id);
    return interact(bb.Min, bb.Max, id, sense);
}

Response Ui::interact(ImVec2 min, ImVec2 max, ImGuiID id, unsigned sense) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = g.CurrentWindow;
    const ImGuiIO& io = g.IO;
    const ImRect bb(min, max);
    Response r;
    r.id = id;
    r.min = min;
    r.max = max;
    // Hover comes from ImGui, so it respects popups and windows above this one.
    r.hovered = ImGui::ItemHoverable(bb, id);
    r.has_focus = ctx_.has_focus(id);
    if (sense & kSenseFocus) {
        ctx_.add_focus_stop(id, min, max);
        // A focused widget that senses clicks is also clicked by Space or Enter, with key repeat
        // ignored.
        if ((sense & kSenseClick) && r.has_focus &&
            pressed_any({kKeySpace, kKeyEnter, kKeyKeypadEnter}, false))
            r.clicked = true;
    }
    // Widgets that sense neither click nor drag stop here, with only hover and focus filled in.
    if ((sense & kSenseClickAndDrag) == 0) return r;

    ImGuiStorage* storage = &window->StateStorage;
    const ImGuiID key = state_key(id);
    // A press over the widget makes it ImGui's active ID and resets its flags to whether the press
    // was a double click.
    if (r.hovered && io.MouseClicked[0]) {
        ImGui::SetActiveID(id, window);
        ImGui::FocusWindow(window);
        storage->SetInt(key, io.MouseDoubleClicked[0] ? kPressWasDouble : 0);
        ctx_.note_press(id);
    }
    // Everything below runs only for the widget holding the press.
    if (g.ActiveId != id) return r;

    // Keeps the ID active this frame even for a rect that was not added with ItemAdd, such as the
    // resize corner.
    ImGui::KeepAliveID(id);
    int state = storage->GetInt(key, 0);
    const bool dragging = (state & kDragging) != 0;
    if (io.MouseDown[0]) {
        r.interact_pointer_pos = io.MousePos;
        const float threshold = io.MouseDragThreshold;
        // A drag-only widget starts dragging at once. A widget that also takes clicks waits until
        // the pointer has moved the threshold: with a threshold of 6, the squared distance must
        // reach 36.
        if ((sense & kSenseDrag) && !dragging &&
            (!(sense & kSenseClick) || io.MouseDragMaxDistanceSqr[0] >= threshold * threshold)) {
            state |= kDragging;
            r.drag_started = true;
        }
        r.dragged = (state & kDragging) != 0;
        storage->SetInt(key, state);
        // While the button is held, a pointer over the rect still counts as hovering.
        r.hovered = r.hovered || ImGui::IsMouseHoveringRect(min, max);
    } else {
        // On release a drag ends; otherwise it is a click only if the pointer is still over the
        // rect. Releasing elsewhere without a drag gives neither.
        if (dragging) {
            r.drag_stopped = true;
        } else if ((sense & kSenseClick) && ImGui::IsMouseHoveringRect(min, max)) {
            r.clicked = true;
            r.double_clicked = (state & kPressWasDouble) != 0;
        }
        storage->SetInt(key, 0);
        ImGui::ClearActiveID();
    }
    return r;
}

void Ui::next_item() {
    if (horizontal_) {
        // In a row, the first item is not joined to anything. After add_space the gap is 0,
        // because the space itself is the gap; otherwise -1 asks ImGui for the default spacing.
        if (items_ > 0) ImGui::SameLine(0.0f, after_space_ ? 0.0f : -1.0f);
        ++items_;
    } else if (centred_) {
        // Centring uses the width this item had on the previous frame. On the first frame it falls
        // back to the column width, so the item starts at the left. Example: a column 200 wide and
        // an item 80 wide put x at left + 60.
        measure_centred_item();
        const float width =
            ctx_.memory_get<float>(centred_item_key(column_id_, items_)).value_or(column_width_);
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        window->DC.CursorPos.x = column_left_ + std::max(0.0f, (column_width_ - width) * 0.5f);
        ++items_;
    }
    after_space_ = false;
}

void Ui::measure_centred_item() {
    if (items_ == 0) return;
    // Records the width of the item before the current one, which has just been laid out.
    ctx_.memory_insert(centred_item_key(column_id_, items_ - 1), ImGui::GetItemRectSize().x);
}

void Ui::column(const Column& column, const std::function<void(Ui&)>& body) {
    next_item();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = next_auto_id();
    ImGui::BeginGroup();
    const ImVec2 start = window->DC.CursorPos;
    // The available width is measured to the content region's edge; the column moves it in.
    const float content_max = window->ContentRegionRect.Max.x;
    const float work_max = window->WorkRect.Max.x;
    window->ContentRegionRect.Max.x = start.x + column.width;
    window->WorkRect.Max.x = start.x + column.width;
    Ui inner(ctx_);
    inner.centred_ = column.centre_items;
    inner.column_left_ = start.x;
    inner.column_width_ = column.width;
    inner.column_id_ = id;
    body(inner);
    // The column's last item is measured here, since no later next_item call will measure it.
    if (inner.centred_) inner.measure_centred_item();
    window->ContentRegionRect.Max.x = content_max;
    window->WorkRect.Max.x = work_max;
    // The group is made at least as wide as the column and as tall as min_height, even when the
    // body is smaller.
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, start.x + column.width);
    window->DC.CursorMaxPos.y =
        std::max(window->DC.CursorMaxPos.y, start.y + std::max(0.0f, column.min_height));
    ImGui::EndGroup();
}

void Ui::add_space(float points) {
    if (horizontal_) {
        next_item();
        // In a row the space is a real item, so it moves the next item along.
        ImGui::Dummy(ImVec2(points, 0.0f));
        after_space_ = true;
    } else {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        window->DC.CursorPos.y += points;
        // Vertically the cursor is moved directly, and CursorMaxPos is raised so the space counts
        // toward the content size.
        window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
    }
}

void Ui::horizontal(const std::function<void(Ui&)>& body) {
    next_item();
    ImGui::BeginGroup();
    // The row gets a fresh Ui with its own item count and spacing flag.
    Ui row(ctx_);
    row.horizontal_ = true;
    body(row);
    ImGui::EndGroup();
}

ImVec2 Ui::available_size() const {
    if (!horizontal_ || items_ == 0) return ImGui::GetContentRegionAvail();
    // In a row, what is left beside the items placed so far.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float gap = after_space_ ? 0.0f : ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 next(window->DC.CursorPosPrevLine.x + gap, window->DC.CursorPosPrevLine.y);
    // Measured from the end of the last item plus the gap that would follow it: with the row
    // ending at x 120, a spacing of 8 and a content edge at 300, the width left is 172.
    return ImGui::GetContentRegionMaxAbs() - next;
}
// Brings an item drawn directly with ImGui into keyboard focus order and draws its ring. It
// returns true when that item is focused and Space or Enter is pressed.
bool Ui::focus_stop_last_item() {
    Response r;
    r.id = ImGui::GetItemID();
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    r.has_focus = ctx_.has_focus(r.id);
    ctx_.add_focus_stop(r.id, r.min, r.max);
    focus_ring(r);
    return r.has_focus && pressed_any({kKeySpace, kKeyEnter, kKeyKeypadEnter}, false);
}

void Ui::focus_ring(const Response& r) const {
    if (!r.has_focus) return;
    const WidgetLook& look = ctx_.visuals().active;
    const ImVec2 grow(2.0f, 2.0f);
    // The ring sits 2 points outside the item, with its rounding grown to match.
    painter()->AddRect(r.min - grow, r.max + grow, look.outline.straight(), look.rounding + 2.0f, 0,
                       1.0f);
}

ImVec2 Ui::cursor() const {
    return ImGui::GetCursorScreenPos();
}
ImDrawList* Ui::painter() const {
    return ImGui::GetWindowDrawList();
}

ImVec2 Ui::pointer_delta() const {
    const ImGuiIO& io = ImGui::GetIO();
    // Gives zero when either position is invalid, for example when the pointer enters or leaves,
    // so values do not jump by a bogus delta.
    if (!ImGui::IsMousePosValid(&io.MousePos) || !ImGui::IsMousePosValid(&io.MousePosPrev))
        return {0.0f, 0.0f};
    return io.MouseDelta;
}

std::optional<ImVec2> Ui::hover_pos() const {
    const ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsMousePosValid(&io.MousePos)) return std::nullopt;
    return io.MousePos;
}

bool Ui::shift() const {
    return ImGui::GetIO().KeyShift;
}

bool Ui::any_button_down() const {
    const ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < InputQueue::kButtons; ++i)
        if (io.MouseDown[i]) return true;
    return false;
}

bool Ui::primary_down() const {
    return ImGui::GetIO().MouseDown[0];
}

bool Ui::key_pressed(Key key) const {
    return ImGui::IsKeyPressed(key, true);
}

float Ui::scroll_y() const {
    return ImGui::GetIO().MouseWheel;
}

void Ui::label(std::string_view text, FontId font, Color32 colour) {
    next_item();
    ImFont* f = ctx_.font(font);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 size = f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, begin, end);
    const ImVec2 pos = window->DC.CursorPos;
    ImGui::ItemSize(size);
    // A clipped label still takes its layout space but draws nothing.
    if (!ImGui::ItemAdd(ImRect(pos, pos + size), 0)) return;
    painter()->AddText(f, font.size, pos, colour.straight(), begin, end);
}

std::pair<ImVec2, ImVec2> Ui::text(ImVec2 pos, Anchor anchor, std::string_view text, FontId font,
                                   Color32 colour) const {
    ImFont* f = ctx_.font(font);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 size = f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, begin, end);
    const auto offset = [](Align a, float extent) {
        return a == Align::kMin ? 0.0f : a == Align::kCenter ? extent * 0.5f : extent;
    };
    // The anchor picks which point of the text lands on pos: with x centred and a width of 40,
    // pos.x 100 puts the left edge at 80. The text takes no layout space.
    const ImVec2 min(pos.x - offset(anchor.x, size.x), pos.y - offset(anchor.y, size.y));
    painter()->AddText(f, font.size, min, colour.straight(), begin, end);
    return {min, min + size};
}

Response Ui::drag_float(float& value, const DragField& field) {
    next_item();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = g.CurrentWindow;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = next_auto_id();

    // A value that arrives out of range is pulled into it at once.
    value = clamp_to(value, field.min, field.max);

    std::optional<TextEdit> edit = ctx_.memory_get<TextEdit>(kTextEditKey);
    bool editing = edit && edit->id == id;
    // Text entry is abandoned once the focus has moved, without taking anything further.
    if (editing && ctx_.focused_id() != id) {
        // Tab or a request took the focus elsewhere.
        ctx_.memory_insert(kTextEditKey, TextEdit{});
        editing = false;
    }
    // Holding Shift while the field is active scales the speed to a tenth, which also raises the
    // automatic decimals.
    const bool slowed = g.ActiveId == id && g.IO.KeyShift;
    const float speed = field.speed * (slowed ? 0.1f : 1.0f);
    int lo =
        field.min_decimals >= 0 ? field.min_decimals : auto_decimals(speed, pixels_per_point());
    // By default up to two more decimals than the minimum are shown, so small values are not
    // rounded away.
    int hi = field.max_decimals >= 0 ? field.max_decimals : lo + 2;
    hi = std::max(hi, lo);

    const auto show = [&](float v) {
        return field.formatter ? field.formatter(v)
                               : format_decimals(v, lo, hi) + std::string(field.suffix);
    };
    // Typed text leaves out the suffix so that it can be parsed back.
    const auto typed_text = [&](float v) {
        return field.formatter ? field.formatter(v) : format_decimals(v, lo, hi);
    };
    if (!editing && ctx_.focused_id() == id) {
        // Focus came by keyboard: typing starts at once.
        edit = TextEdit{id, typed_text(value)};
        editing = true;
    }
    std::string shown = editing ? edit->text : show(value);
    ImFont* font = g.Font;
    const float font_size = g.FontSize;
    const ImVec2 text_size =
        font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, shown.c_str(), shown.c_str() + shown.size());
    // The field fits its text with padding, but is never narrower than 40 points.
    const ImVec2 size(std::max(text_size.x + style.FramePadding.x * 2.0f, 40.0f),
                      font_size + style.FramePadding.y * 2.0f);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size, style.FramePadding.y);
    ImGui::ItemAdd(bb, id);

    // While typing, the field senses only clicks, so pressing in it does not start a drag.
    Response r =
        interact(bb.Min, bb.Max, id, kSenseFocus | (editing ? kSenseClick : kSenseClickAndDrag));
    if (editing) {
        // Typing: every text that parses is taken at once; Enter, Escape or a press elsewhere
        // ends it. Typed text, Backspace and Delete replace a selected text.
        if (r.double_clicked) edit->all_selected = true;
        for (ImWchar c : g.IO.InputQueueCharacters) {
            // Control characters and DEL are skipped; Backspace and Delete are handled as keys
            // below.
            if (c < 0x20 || c == 0x7F) continue;
            if (edit->all_selected) edit->text.clear();
            edit->all_selected = false;
            char utf8[5];
            edit->text += ImTextCharToUtf8(utf8, c);
            edit->edited = true;
        }
        if (ImGui::IsKeyPressed(kKeyBackspace, true)) {
            if (edit->all_selected) edit->text.clear();
            pop_character(edit->text);
            edit->all_selected = false;
            edit->edited = true;
        }
        // The caret always sits at the end, so Delete only matters when the text is selected as a
        // whole.
        if (ImGui::IsKeyPressed(kKeyDelete, true) && edit->all_selected) {
            edit->text.clear();
            edit->all_selected = false;
            edit->edited = true;
        }
        if (pressed_any({kKeyLeft, kKeyRight, kKeyHome, kKeyEnd}, true)) edit->all_selected = false;
        std::optional<float> typed;
        if (field.parser) {
            if (const std::optional<double> v = field.parser(edit->text))
                typed = static_cast<float>(*v);
        } else if (float v = 0.0f; parse_float(edit->text, v)) {
            typed = v;
        }
        // The value changes only after a real edit. Entering and leaving a field therefore never
        // rounds the value to the decimals shown.
        if (typed && edit->edited) value = clamp_to(*typed, field.min, field.max);
        const bool pressed_elsewhere = g.IO.MouseClicked[0] && !r.hovered;
        if (ImGui::IsKeyPressed(kKeyEnter, false) || ImGui::IsKeyPressed(kKeyKeypadEnter, false) ||
            ImGui::IsKeyPressed(kKeyEscape, false) || pressed_elsewhere) {
            ctx_.memory_insert(kTextEditKey, TextEdit{});
            ctx_.surrender_focus(id);
        } else {
            ctx_.memory_insert(kTextEditKey, *edit);
        }
        shown = edit->text;
    } else if (r.clicked) {
        ctx_.memory_insert(kTextEditKey, TextEdit{id, typed_text(value)});
        ctx_.request_focus(id);
        r.has_focus = true;
    } else if (r.dragged) {
        const ImVec2 d = pointer_delta();
        // Moving right or up raises the value: at speed 0.01, moving 10 right and 4 up adds 0.14
        // before clamping.
        value = clamp_to(value + (d.x - d.y) * speed, field.min, field.max);
        shown = show(value);
    }

    const WidgetVisuals& visuals = ctx_.visuals();
    const WidgetLook& look = (g.ActiveId == id || editing) ? visuals.active
                             : r.hovered                   ? visuals.hovered
                                                           : visuals.inactive;
    const ImVec2 grow(look.expansion, look.expansion);
    const ImVec2 frame_min = bb.Min - grow, frame_max = bb.Max + grow;
    ImDrawList* p = painter();
    p->AddRectFilled(frame_min, frame_max, (editing ? visuals.editing_fill : look.fill).straight(),
                     look.rounding);
    if (look.outline_width > 0.0f)
        p->AddRect(frame_min, frame_max, look.outline.straight(), look.rounding, 0,
                   look.outline_width);
    const char* b = shown.c_str();
    const char* e = b + shown.size();
    const ImVec2 size_of_text = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, b, e);
    if (editing) {
        const ImVec2 pos(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
        if (edit->all_selected && !shown.empty())
            p->AddRectFilled(pos, ImVec2(pos.x + size_of_text.x, pos.y + font_size),
                             ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
        p->AddText(font, font_size, pos, look.text.straight(), b, e);
        // The caret is drawn just after the text, the only position it takes.
        const float caret_x = pos.x + size_of_text.x + 1.0f;
        if (caret_shown(ctx_, id))
            p->AddLine(ImVec2(caret_x, pos.y), ImVec2(caret_x, pos.y + font_size),
                       visuals.text_cursor.straight(), visuals.text_cursor_width);
    } else {
        // The text is centred in the frame when not typing.
        const ImVec2 pos((bb.Min.x + bb.Max.x - size_of_text.x) * 0.5f,
                         (bb.Min.y + bb.Max.y - size_of_text.y) * 0.5f);
        p->AddText(font, font_size, pos, look.text.straight(), b, e);
    }
    focus_ring(r);
    return r;
}

Response Ui::slider_float(float& value, const Slider& slider) {
    next_item();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = g.CurrentWindow;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = next_auto_id();
    const float width = slider.width > 0.0f ? slider.width : ImGui::CalcItemWidth();
    const float height = g.FontSize + style.FramePadding.y * 2.0f;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(width, height));
    ImGui::ItemSize(bb, style.FramePadding.y);
    ImGui::ItemAdd(bb, id);
    Response r = interact(bb.Min, bb.Max, id, kSenseClickAndDrag | kSenseFocus);
    // Pressing the slider also gives it keyboard focus, so the arrow keys step it right away.
    if (g.ActiveId == id && g.IO.MouseClicked[0]) {
        ctx_.request_focus(id);
        r.has_focus = ctx_.has_focus(id);
    }

    // Clamping is always on, and values are not rounded to the shown format.
    ImGuiSliderFlags flags = ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_AlwaysClamp;
    if (slider.logarithmic) flags |= ImGuiSliderFlags_Logarithmic;
    ImRect grab;
    const int decimals = slider.decimals >= 0 ? slider.decimals : 3;
    char format[16];
    // Builds a printf format such as "%.3f", which is the default of 3 decimals.
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    if (r.has_focus) {
        // Arrows step the value as they do a knob's: 1, or 0.1 with Shift, each clamped.
        const float step = g.IO.KeyShift ? 0.1f : 1.0f;
        if (key_pressed(kKeyUp) || key_pressed(kKeyRight))
            value = std::fmin(value + step, slider.max);
        if (key_pressed(kKeyDown) || key_pressed(kKeyLeft))
            value = std::fmax(value - step, slider.min);
    }
    float v = value;
    if (ImGui::SliderBehavior(bb, id, ImGuiDataType_Float, &v, &slider.min, &slider.max, format,
                              flags, &grab))
        value = v;
    if (!ImGui::GetIO().MouseDown[0] && g.ActiveId == id) ImGui::ClearActiveID();

    // Rail, the filled part left of the handle, then the handle.
    const float rail_h = std::max(4.0f, height * 0.25f);
    const float cy = (bb.Min.y + bb.Max.y) * 0.5f;
    const ImRect rail(ImVec2(bb.Min.x, cy - rail_h * 0.5f), ImVec2(bb.Max.x, cy + rail_h * 0.5f));
    ImDrawList* p = painter();
    p->AddRectFilled(rail.Min, rail.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), rail_h * 0.5f);
    // The handle's centre comes from the grab rect that SliderBehavior filled in.
    const float gx = (grab.Min.x + grab.Max.x) * 0.5f;
    p->AddRectFilled(rail.Min, ImVec2(gx, rail.Max.y), ImGui::GetColorU32(ImGuiCol_TextSelectedBg),
                     rail_h * 0.5f);
    const WidgetVisuals& visuals = ctx_.visuals();
    const WidgetLook& look = g.ActiveId == id ? visuals.active
                             : r.hovered      ? visuals.hovered
                                              : visuals.inactive;
    const float handle = height * 0.4f + look.expansion;
    p->AddCircleFilled(ImVec2(gx, cy), handle, look.fill.straight());
    if (look.outline_width > 0.0f)
        p->AddCircle(ImVec2(gx, cy), handle, look.outline.straight(), 0, look.outline_width);
    if (r.has_focus)
        p->AddCircle(ImVec2(gx, cy), handle + 2.0f, visuals.active.outline.straight(), 0, 1.0f);

    // The value text or field goes to the right of the rail.
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    if (slider.value_field) {
        // A drag field on the same value; the control answers for both parts.
        DragField field;
        field.min = slider.min;
        field.max = slider.max;
        // The drag speed covers the whole range across the slider's width: 0..100 over 200 points
        // moves 0.5 per point.
        field.speed = (slider.max - slider.min) / std::max(width, 1.0f);
        field.suffix = slider.suffix;
        // The slider's decimals fix both bounds; -1 leaves both automatic.
        field.min_decimals = slider.decimals;
        field.max_decimals = slider.decimals;
        const bool was_horizontal = horizontal_;
        // The SameLine above has already placed the field, so row handling must not add another
        // gap.
        horizontal_ = false;
        const Response f = drag_float(value, field);
        horizontal_ = was_horizontal;
        // The combined response spans both rects, and each flag is set if either part set it.
        Response both = r;
        both.min = ImMin(r.min, f.min);
        both.max = ImMax(r.max, f.max);
        both.hovered = r.hovered || f.hovered;
        both.clicked = r.clicked || f.clicked;
        both.double_clicked = r.double_clicked || f.double_clicked;
        both.drag_started = r.drag_started || f.drag_started;
        both.dragged = r.dragged || f.dragged;
        both.drag_stopped = r.drag_stopped || f.drag_stopped;
        both.has_focus = r.has_focus || f.has_focus;
        if (!both.interact_pointer_pos) both.interact_pointer_pos = f.interact_pointer_pos;
        return both;
    }
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    const std::string shown = std::string(text) + std::string(slider.suffix);
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    return r;
}

void Ui::hover_text(const Response& r, std::string_view text) {
    // The tooltip is hidden while the primary button is held.
    if (!r.hovered || ImGui::GetIO().MouseDown[0]) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

void paint_mesh(ImDrawList* painter, const Mesh& mesh) {
    // A mesh with no vertices, no indices, or 65536 or more vertices is skipped whole.
    if (mesh.vertices.empty() || mesh.indices.empty() || mesh.vertices.size() >= (1u << 16)) return;
    // Every vertex uses the atlas's white pixel, so it draws in its plain colour.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    painter->PrimReserve(static_cast<int>(mesh.indices.size()),
                         static_cast<int>(mesh.vertices.size()));
    const ImDrawIdx base = static_cast<ImDrawIdx>(painter->_VtxCurrentIdx);
    for (const MeshVertex& v : mesh.vertices) painter->PrimWriteVtx(v.pos, uv, v.colour.straight());
    for (std::uint32_t i : mesh.indices) {
        // An index past the vertex list falls back to the mesh's first vertex.
        const std::uint32_t k = i < mesh.vertices.size() ? i : 0;
        painter->PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
    }
}

void paint_polyline(ImDrawList* painter, std::span<const ImVec2> points, float width,
                    Color32 colour) {
    // Fewer than two points, or a fully transparent colour, draw nothing.
    if (points.size() < 2 || colour.a == 0) return;
    painter->AddPolyline(points.data(), static_cast<int>(points.size()), colour.straight(), 0,
                         width);
}

int auto_decimals(float speed, float pixels_per_point) {
    const double x = 1.0 / (static_cast<double>(speed) * static_cast<double>(pixels_per_point));
    // The tolerance absorbs the binary error of speeds such as 0.1f and 0.01f.
    const double d = std::ceil(std::log10(x) - 1e-6);
    // Speeds of one unit per pixel or more, and a NaN speed, give 0. A zero speed gives infinity
    // and hits the cap of 15.
    if (!(d > 0.0)) return 0;
    return d > 15.0 ? 15 : static_cast<int>(d);
}

std::string format_decimals(double value, int min_decimals, int max_decimals) {
    max_decimals = std::clamp(max_decimals, 0, 16);
    min_decimals = std::clamp(min_decimals, 0, max_decimals);
    char buf[512];
    // Tries each count from the minimum upward and returns the first whose text reads back as the
    // same float within 16 epsilons, relative. For 0.5 with a minimum of 0, "0" fails and "0.5" is
    // returned.
    for (int d = min_decimals; d < max_decimals; ++d) {
        std::snprintf(buf, sizeof buf, "%.*f", d, value);
        const float back = std::strtof(buf, nullptr);
        const float v = static_cast<float>(value);
        const float eps = 16.0f * FLT_EPSILON;
        const float biggest = std::max(std::fabs(back), std::fabs(v));
        if (back == v || biggest <= eps || std::fabs(back - v) / biggest <= eps) return buf;
    }
    // When no shorter count reads back, the maximum is used.
    std::snprintf(buf, sizeof buf, "%.*f", max_decimals, value);
    return buf;
}

}  // namespace fw::gui
