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

void InputQueue::button(int index, bool down) {
    if (index < 0 || index >= kButtons) return;
    down_[index] = down;
    if (down) pressed_[index] = true;
}

void InputQueue::key(int index, bool down) {
    if (index <= 0 || index >= 512) return;
    keys_down_[index] = down;
    if (down) keys_pressed_[index] = true;
}

void InputQueue::modifiers(bool shift, bool ctrl, bool alt, bool super) {
    shift_ = shift;
    shift_seen_ = shift_seen_ || shift;
    ctrl_ = ctrl;
    alt_ = alt;
    super_ = super;
}

void InputQueue::apply(ImGuiIO& io) {
    io.MousePos = pointer_ ? *pointer_ : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < kButtons; ++i) {
        io.MouseDown[i] = down_[i] || pressed_[i];
        pressed_[i] = false;
    }
    io.MouseWheel = wheel_y_;
    io.MouseWheelH = wheel_x_;
    wheel_x_ = wheel_y_ = 0.0f;
    for (int i = 0; i < 512; ++i) {
        io.KeysDown[i] = keys_down_[i] || keys_pressed_[i];
        keys_pressed_[i] = false;
    }
    io.KeyShift = shift_ || shift_seen_;
    shift_seen_ = false;
    io.KeyCtrl = ctrl_;
    io.KeyAlt = alt_;
    io.KeySuper = super_;
    for (unsigned int c : chars_) io.AddInputCharacter(c);
    chars_.clear();
    if (focus_) {
        io.AddFocusEvent(*focus_);
        focused_ = *focus_;
        focus_.reset();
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
    input_.apply(io);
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
    ImGui::Render();
    in_frame_ = false;
}

void Context::request_focus(ImGuiID id) {
    focused_ = id;
    focus_requested_ = true;
}

void Context::request_repaint_after(double seconds) {
    const double due = time_ + std::max(0.0, seconds);
    if (!repaint_due_ || due < *repaint_due_) repaint_due_ = due;
}

}  // namespace fw::gui
