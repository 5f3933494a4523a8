#pragma once

#include <cstdint>
#include <functional>

#include "framework/editor_window_state.h"

namespace fw {

// An editor the host embeds: a child window of a host window (an X11 Window or an HWND, held at
// pointer width), driven on the main thread by the host's timer and the window connection's
// descriptor on X11, by its own window timer through the host's message loop on Win32. Sizes the
// host sees are pixels; the window state keeps points.
class PluginEditor {
  public:
    virtual ~PluginEditor() = default;

    // Opens the window inside `parent`; a static reason on failure, else nullptr.
    virtual const char* open(std::uintptr_t parent) = 0;
    // Closes the window; gestures the editor has open end first, as a release would end them.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // A hidden window is unmapped and draws nothing; it is shown again on opening.
    virtual void set_visible(bool visible) = 0;

    // The connection's descriptor while open, else -1 (always on Win32).
    virtual int fd() const = 0;
    virtual void on_fd() = 0;
    virtual void on_timer() = 0;

    virtual void set_scale(double pixels_per_point) = 0;
    virtual double scale() const = 0;
    virtual WindowSize pixel_size() const = 0;
    virtual void set_size(WindowSize points) = 0;
    // Asked, with a size in pixels, before the window takes a size its resize handle requested.
    virtual void set_host_resize(std::function<bool(std::uint32_t, std::uint32_t)> ask) = 0;
};

}  // namespace fw
