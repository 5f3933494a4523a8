#pragma once

#include <cstdint>
#include <memory>

#include "dsp/result.h"

struct _XDisplay;

namespace korvel_host {

// A top-level X11 window the host offers as the parent of an embedded editor.
class ParentWindow {
  public:
    static dsp::Result<std::unique_ptr<ParentWindow>> open(uint32_t width, uint32_t height);
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    unsigned long xid() const { return window_; }
    // The connection's fd, for the main loop; `drain` consumes what arrived.
    int fd() const;
    void drain();
    void resize(uint32_t width, uint32_t height);
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Number of child windows currently inside, as the X server sees them.
    uint32_t child_count() const;

  private:
    ParentWindow() = default;

    ::_XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

}  // namespace korvel_host
