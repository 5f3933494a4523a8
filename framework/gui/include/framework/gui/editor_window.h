#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/editor_window_state.h"
#include "framework/gui/context.h"

namespace fw::gui {

// A failure of the platform, as a fixed text; empty means success.
struct OpenResult {
    const char* error = nullptr;
    explicit operator bool() const { return error == nullptr; }
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
};

// A child window of a host window (X11 or Win32) with an OpenGL 3.2 core context and one
// toolkit context. It has no thread of its own. On X11 the host calls `on_timer` every 15 ms
// and `on_fd` when `fd()` is readable; a Win32 window runs `on_timer` from its own timer
// through the host's message loop.
class EditorWindow {
  public:
    using Callback = std::function<void(Context&)>;

    // `closing` runs on the context just before a close takes it away.
    EditorWindow(std::shared_ptr<EditorWindowState> state, Callback build, Callback update,
                 Callback closing = {});
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // Opens the child window inside `parent`, makes a new toolkit context and runs the build
    // callback on it.
    OpenResult open(std::uintptr_t parent);
    void close();
    bool is_open() const { return native_ != nullptr; }
    // Maps or unmaps the open window; hidden, timer ticks take input but draw no frame. Each
    // opening starts visible.
    void set_visible(bool visible);
    bool is_visible() const { return native_ != nullptr && visible_; }

    // The window system connection's descriptor while open, else -1 (always on Win32).
    int fd() const;
    // Takes every pending window-system event into the toolkit's input.
    void on_fd();
    // Applies a requested size the host agrees to, takes the state's size if it changed (a
    // loaded state), then draws one frame, unless hidden.
    void on_timer();
    // Draws one frame and returns its pixels as they will be shown.
    Image capture_frame();

    // Host scale: pixels per point. The window's pixel size follows it.
    void set_scale(double scale);
    double scale() const { return scale_; }
    // Asked before the window takes a size the resize handle requested, in pixels.
    void set_host_resize(std::function<bool(std::uint32_t, std::uint32_t)> ask) {
        host_resize_ = std::move(ask);
    }
    // The window's size in pixels, from the state's size in points and the scale.
    WindowSize pixel_size() const;
    // Sets the size in points (from the host or a loaded state).
    void set_size(WindowSize points);

    // The window's own handle (X11 Window or HWND) while open, else 0.
    std::uintptr_t native_window() const;
    Context* context() { return context_.get(); }
    EditorWindowState& state() { return *state_; }

  private:
    struct Native;
    void frame(Image* capture);

    std::shared_ptr<EditorWindowState> state_;
    Callback build_;
    Callback update_;
    Callback closing_;
    std::function<bool(std::uint32_t, std::uint32_t)> host_resize_;
    std::unique_ptr<Native> native_;
    std::unique_ptr<Context> context_;
    double scale_ = 1.0;
    bool visible_ = true;
    std::uint64_t uploaded_fonts_ = 0;
    std::chrono::steady_clock::time_point last_frame_{};
};

}  // namespace fw::gui
