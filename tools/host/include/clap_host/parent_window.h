#pragma once

#include <cstdint>
#include <memory>

#include "clap_abi/gui.h"
#include "dsp/result.h"

namespace korvel_host {

class MainLoop;

// A top-level window the host offers as the parent of an embedded editor: an X11 window on
// Linux, a Win32 one on Windows.
class ParentWindow {
  public:
    // The CLAP window API of this platform's windows ("x11" or "win32").
    static const char* api();
    static dsp::Result<std::unique_ptr<ParentWindow>> open(uint32_t width, uint32_t height);
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    // The native handle (an X11 window id or an HWND), at pointer width.
    std::uintptr_t handle() const { return handle_; }
    // The record gui.set_parent takes.
    clap_window_t clap_window() const;
    // The editor scale the host asks for: the window's DPI over 96 on Windows, 1 on X11.
    double scale() const;
    // Lets the loop take in the window's events; detach before the loop goes away.
    void attach(MainLoop& loop);
    void detach(MainLoop& loop);
    void resize(uint32_t width, uint32_t height);
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Number of child windows currently inside, as the window system sees them.
    uint32_t child_count() const;

  private:
    struct Native;
    ParentWindow();

    std::unique_ptr<Native> native_;
    std::uintptr_t handle_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

}  // namespace korvel_host
