#define IMGUI_DEFINE_MATH_OPERATORS
#include "framework/gui/context.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace fw::gui {

FontSet FontSet::defaults() {
    FontSet set;
    set.sources.push_back({"ProggyClean", nullptr, 0, 0});
    set.families.push_back({std::string(kProportional), {"ProggyClean"}, {13.0f}});
    set.families.push_back({std::string(kMonospace), {"ProggyClean"}, {13.0f}});
    set.glyph_ranges = {0x0020, 0x00FF, 0};
    set.body_size = 13.0f;
    return set;
}

FontFamily* FontSet::family(std::string_view name) {
    for (FontFamily& f : families)
        if (f.name == name) return &f;
    return nullptr;
}

void InputQueue::button(int index, bool down, std::optional<std::uint32_t> time_ms) {
    if (index < 0 || index >= kButtons) return;
    if (button_events_.size() < kMaxQueued)
        button_events_.push_back({index, down, pointer_, time_ms});
}

void InputQueue::push(const KeyEvent& e) {
    // A window that no frame drains (no timer) must not grow without bound.
    if (events_.size() < kMaxQueued) events_.push_back(e);
}

void InputQueue::key(int index, bool down) {
    if (index <= 0 || index >= 512) return;
    push({KeyEvent::Kind::kKey, down, index, 0, {}});
}

void InputQueue::modifiers(bool shift, bool ctrl, bool alt, bool super) {
    const Modifiers m{shift, ctrl, alt, super};
    if (m == queued_modifiers_) return;
    queued_modifiers_ = m;
    push({KeyEvent::Kind::kModifiers, false, 0, 0, m});
}

void InputQueue::character(unsigned int c) {
    if (c < 0x20 || c == 0x7F) return;
    push({KeyEvent::Kind::kCharacter, false, 0, c, {}});
}

void InputQueue::text(std::string_view utf8) {
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0) break;
        p += n;
        character(c);
    }
}

void InputQueue::apply_buttons(ImGuiIO& io, double frame_time) {
    std::optional<ImVec2> pos = pointer_;
    std::array<bool, kButtons> changed{};
    std::array<bool, kButtons> timed_press{};
    while (!button_events_.empty()) {
        const ButtonEvent& e = button_events_.front();
        const auto b = static_cast<std::size_t>(e.button);
        if (down_[b] != e.down) {
            if (changed[b]) break;
            changed[b] = true;
            down_[b] = e.down;
            pos = e.pos;
            if (e.down) {
                // The toolkit's rule, on the events' clock: a press soon after and near the
                // last one adds to its count of successive clicks, and a count of 2 is a double
                // click.
                Press& last = last_press_[b];
                int count = 1;
                if (e.time_ms && last.time_ms) {
                    const std::uint32_t gap = *e.time_ms - *last.time_ms;
                    const bool soon = gap / 1000.0 < io.MouseDoubleClickTime;
                    bool near = true;
                    if (e.pos && last.pos) {
                        const ImVec2 d(e.pos->x - last.pos->x, e.pos->y - last.pos->y);
                        near = d.x * d.x + d.y * d.y <
                               io.MouseDoubleClickMaxDist * io.MouseDoubleClickMaxDist;
                    }
                    if (soon && near) count = std::min(last.count + 1, 0xFFFF);
                }
                last = {e.pos, e.time_ms, count};
                timed_press[b] = e.time_ms.has_value();
            }
        }
        // A change the toolkit already has (a second release) is dropped.
        button_events_.pop_front();
    }
    io.MousePos = pos ? *pos : ImVec2(-FLT_MAX, -FLT_MAX);
    for (std::size_t b = 0; b < kButtons; ++b) {
        io.MouseDown[b] = down_[b];
        if (!timed_press[b]) continue;
        // The toolkit counts a press on from its record of the last click when that lies
        // within the double-click time and distance; the record is set so that it reaches the
        // count found above.
        io.MouseClickedLastCount[b] = static_cast<ImU16>(last_press_[b].count - 1);
        io.MouseClickedTime[b] = frame_time;
        io.MouseClickedPos[b] = io.MousePos;
    }
}

void InputQueue::apply(ImGuiIO& io, double frame_time) {
    apply_buttons(io, frame_time);
    io.MouseWheel = wheel_y_;
    io.MouseWheelH = wheel_x_;
    wheel_x_ = wheel_y_ = 0.0f;

    // The toolkit sees a press as a key that is down now and was up in the frame before, so
    // each key changes at most once a frame; text typed after a press waits for the next
    // frame, so widgets that take the text before the keys still see them in typed order.
    std::array<bool, 512> changed{};
    bool pressed = false;
    // Shift held at any moment of the events taken, so a Shift-click or Shift-arrow made
    // between two frames keeps its Shift.
    bool shift_seen = false;
    while (!events_.empty()) {
        const KeyEvent& e = events_.front();
        if (e.kind == KeyEvent::Kind::kKey) {
            const auto k = static_cast<std::size_t>(e.key);
            if (keys_down_[k] != e.down) {
                if (changed[k]) break;
                keys_down_[k] = e.down;
                changed[k] = true;
                pressed = pressed || e.down;
            }
            // A repeated press of a held key changes nothing: the toolkit repeats it itself.
        } else if (e.kind == KeyEvent::Kind::kCharacter) {
            if (pressed) break;
            io.AddInputCharacter(e.character);
        } else {
            if (pressed && !(e.modifiers == modifiers_)) break;
            modifiers_ = e.modifiers;
            shift_seen = shift_seen || modifiers_.shift;
        }
        events_.pop_front();
    }
    for (std::size_t i = 0; i < keys_down_.size(); ++i) io.KeysDown[i] = keys_down_[i];
    io.KeyShift = modifiers_.shift || shift_seen;
    io.KeyCtrl = modifiers_.ctrl;
    io.KeyAlt = modifiers_.alt;
    io.KeySuper = modifiers_.super;
    if (focus_) {
        io.AddFocusEvent(*focus_);
        focused_ = *focus_;
        focus_.reset();
        // The toolkit lets go of every key when the window loses the keyboard; so does the
        // queue, or a key held at that moment would read as pressed again.
        if (!focused_) {
            keys_down_.fill(false);
            modifiers_ = {};
        }
    }
}

Context::Context() : font_set_(FontSet::defaults()) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    // CreateContext makes the new context current only when none is, so with another editor
    // open the settings below would land on that one.
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const std::pair<ImGuiKey, Key> map[] = {
        {ImGuiKey_Tab, kKeyTab},
        {ImGuiKey_LeftArrow, kKeyLeft},
        {ImGuiKey_RightArrow, kKeyRight},
        {ImGuiKey_UpArrow, kKeyUp},
        {ImGuiKey_DownArrow, kKeyDown},
        {ImGuiKey_PageUp, kKeyPageUp},
        {ImGuiKey_PageDown, kKeyPageDown},
        {ImGuiKey_Home, kKeyHome},
        {ImGuiKey_End, kKeyEnd},
        {ImGuiKey_Insert, kKeyInsert},
        {ImGuiKey_Delete, kKeyDelete},
        {ImGuiKey_Backspace, kKeyBackspace},
        {ImGuiKey_Space, kKeySpace},
        {ImGuiKey_Enter, kKeyEnter},
        {ImGuiKey_Escape, kKeyEscape},
        {ImGuiKey_KeyPadEnter, kKeyKeypadEnter},
        {ImGuiKey_A, kKeyA},
        {ImGuiKey_C, kKeyC},
        {ImGuiKey_V, kKeyV},
        {ImGuiKey_X, kKeyX},
        {ImGuiKey_Y, kKeyY},
        {ImGuiKey_Z, kKeyZ},
    };
    for (const auto& [imgui_key, key] : map) io.KeyMap[imgui_key] = key;
    set_fonts(font_set_);
    ImGui::SetCurrentContext(previous == nullptr ? imgui_ : previous);
}

Context::~Context() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    make_current();
    release_font_data();
    ImGui::DestroyContext(imgui_);
    if (previous != imgui_) ImGui::SetCurrentContext(previous);
}

void Context::release_font_data() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (ImFontConfig& cfg : atlas->ConfigData)
        for (const FontSource& src : font_set_.sources)
            if (src.data != nullptr && cfg.FontData == src.data) cfg.FontDataOwnedByAtlas = false;
}

void Context::set_pixels_per_point(float p) {
    if (!(p > 0.0f) || !std::isfinite(p)) p = 1.0f;
    pixels_per_point_ = p;
}

void Context::set_fonts(const FontSet& set) {
    IM_ASSERT(!in_frame_);
    make_current();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    release_font_data();
    atlas->Clear();
    if (&set != &font_set_) font_set_ = set;
    baked_.clear();
    const ImWchar* ranges =
        font_set_.glyph_ranges.empty() ? nullptr : font_set_.glyph_ranges.data();
    for (const FontFamily& family : font_set_.families) {
        std::vector<ImFont*> fonts;
        for (float size : family.sizes) {
            ImFont* font = nullptr;
            for (std::size_t k = 0; k < family.keys.size(); ++k) {
                const auto src =
                    std::find_if(font_set_.sources.begin(), font_set_.sources.end(),
                                 [&](const FontSource& s) { return s.key == family.keys[k]; });
                if (src == font_set_.sources.end()) continue;
                ImFontConfig cfg;
                cfg.MergeMode = font != nullptr;
                // "Owned" keeps the atlas from copying the data; `release_font_data` takes
                // the ownership back before the atlas would free it.
                cfg.FontDataOwnedByAtlas = src->data != nullptr;
                cfg.SizePixels = size * pixels_per_point_;
                cfg.FontNo = src->face_index;
                cfg.GlyphRanges = ranges;
                cfg.OversampleH = 2;
                cfg.OversampleV = 1;
                ImFont* added = nullptr;
                if (src->data == nullptr) {
                    added = atlas->AddFontDefault(&cfg);
                } else {
                    added = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(src->data),
                                                        static_cast<int>(src->size), cfg.SizePixels,
                                                        &cfg, ranges);
                }
                if (font == nullptr) font = added;
            }
            if (font != nullptr) fonts.push_back(font);
        }
        baked_.emplace_back(family.name, std::move(fonts));
    }
    atlas->Build();
    for (auto& [name, fonts] : baked_)
        for (ImFont* f : fonts) f->Scale = 1.0f / pixels_per_point_;
    ImGui::GetIO().FontDefault = font({font_set_.body_size, kProportional});
    ++fonts_generation_;
}

ImFont* Context::font(FontId id) const {
    const std::vector<ImFont*>* fonts = nullptr;
    for (const auto& [name, list] : baked_)
        if (name == id.family && !list.empty()) fonts = &list;
    if (fonts == nullptr)
        for (const auto& [name, list] : baked_)
            if (name == kProportional && !list.empty()) fonts = &list;
    if (fonts == nullptr) return nullptr;
    ImFont* best = nullptr;
    float best_err = 0.0f;
    for (ImFont* f : *fonts) {
        const float err = std::fabs(f->FontSize / pixels_per_point_ - id.size);
        if (best == nullptr || err < best_err) {
            best = f;
            best_err = err;
        }
    }
    return best;
}

void Context::begin_frame(ImVec2 display_size, float delta_seconds) {
    IM_ASSERT(!in_frame_);
    make_current();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display_size;
    io.DisplayFramebufferScale = ImVec2(pixels_per_point_, pixels_per_point_);
    io.DeltaTime = delta_seconds > 0.0f ? delta_seconds : 1.0f / 1000.0f;
    input_.apply(io, ImGui::GetTime() + io.DeltaTime);
    time_ += io.DeltaTime;
    if (repaint_due_ && *repaint_due_ <= time_) repaint_due_.reset();
    pressed_id_ = 0;
    focus_requested_ = false;
    auto_ids_.clear();
    ImGui::NewFrame();
    in_frame_ = true;
}

void Context::end_frame() {
    IM_ASSERT(in_frame_);
    make_current();
    // A press that landed anywhere but on the focused widget ends its focus.
    if (ImGui::GetIO().MouseClicked[0] && pressed_id_ != focused_ && !focus_requested_)
        focused_ = 0;
    if (window_focused() && ImGui::IsKeyPressed(kKeyTab, true)) move_focus(ImGui::GetIO().KeyShift);
    focus_stops_.clear();
    ImGui::Render();
    in_frame_ = false;
}

void Context::request_focus(ImGuiID id) {
    focused_ = id;
    if (id != 0) last_focused_ = id;
    focus_requested_ = true;
}

void Context::add_focus_stop(ImGuiID id, ImVec2 min, ImVec2 max) {
    if (id != 0) focus_stops_.push_back({id, min, max});
}

void Context::move_focus(bool backwards) {
    if (focus_stops_.empty()) return;
    // Reading order: by the middle of each stop from the top; a stop whose middle lies within
    // the first stop of a row joins that row, and each row runs left to right.
    std::vector<FocusStop> order = focus_stops_;
    const auto middle = [](const FocusStop& s) { return (s.min.y + s.max.y) * 0.5f; };
    std::stable_sort(order.begin(), order.end(),
                     [&](const FocusStop& a, const FocusStop& b) { return middle(a) < middle(b); });
    for (std::size_t row = 0; row < order.size();) {
        std::size_t end = row + 1;
        while (end < order.size() && middle(order[end]) <= order[row].max.y) ++end;
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(row),
                         order.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const FocusStop& a, const FocusStop& b) { return a.min.x < b.min.x; });
        row = end;
    }
    const ImGuiID from = focused_ != 0 ? focused_ : last_focused_;
    const auto at =
        std::find_if(order.begin(), order.end(), [&](const FocusStop& s) { return s.id == from; });
    const std::size_t n = order.size();
    std::size_t next = 0;
    if (at == order.end()) {
        next = backwards ? n - 1 : 0;
    } else {
        const auto i = static_cast<std::size_t>(at - order.begin());
        next = backwards ? (i + n - 1) % n : (i + 1) % n;
    }
    focused_ = order[next].id;
    last_focused_ = focused_;
}

void Context::request_repaint_after(double seconds) {
    const double due = time_ + std::max(0.0, seconds);
    if (!repaint_due_ || due < *repaint_due_) repaint_due_ = due;
}

}  // namespace fw::gui
