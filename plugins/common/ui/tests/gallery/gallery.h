#pragma once

#include <cstdint>
#include <memory>

#include "framework/editor_window_state.h"
#include "framework/gui/editor.h"
#include "framework/gui/ui.h"

namespace ui::gallery {

// Every widget of the shared UI library on one page, with the places the window tests probe.
struct GalleryState {
    float depth = 12.0f;
    float sharpness = 35.0f;
    float threshold = 6.0f;
    float ratio = 0.25f;
    float wide = 0.7f;
    float at_min = 0.0f;
    float beyond = 30.0f;
    float focused = 40.0f;
    std::shared_ptr<fw::EditorWindowState> window;

    fw::gui::Response depth_knob;
    fw::gui::Response ratio_knob;
    fw::gui::Response focus_knob;
    ImVec2 field_min{}, field_max{};
    ImVec2 panel_probe{};
    int frames = 0;
};

void build_gallery(fw::gui::Context& ctx, GalleryState& state);
void draw_gallery(fw::gui::Context& ctx, GalleryState& state);

// A stand-in host: a top-level window as the parent and a loop that drives the editor as a
// CLAP host would: on X11 the 15 ms timer tick and the readiness of the editor's X connection,
// on Win32 a message loop that dispatches the editor window's own timer and input.
class Harness {
  public:
    Harness(std::uint32_t width, std::uint32_t height);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    bool ok() const { return parent_ != 0; }
    std::uintptr_t parent() const { return parent_; }
    fw::gui::Editor<GalleryState>& editor() { return *editor_; }
    fw::gui::EditorWindow& window() { return editor_->window(); }
    std::shared_ptr<fw::EditorWindowState> window_state() const { return state_; }

    fw::gui::OpenResult open();
    // Runs `ticks` timer ticks 15 ms apart, taking input as it arrives in between; on Win32,
    // runs the message loop until the window's timer has drawn `ticks` frames.
    void pump(int ticks);

    // Whether the host agrees to a resize, and the last size asked for, in pixels.
    bool agree_to_resize = true;
    fw::WindowSize last_request{};
    int resize_requests = 0;

  private:
    void* display_ = nullptr;
    std::uintptr_t parent_ = 0;
    std::shared_ptr<fw::EditorWindowState> state_;
    std::unique_ptr<fw::gui::Editor<GalleryState>> editor_;
};

}  // namespace ui::gallery
