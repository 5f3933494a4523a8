#pragma once

#include <cstdint>

#include "clap_abi/gui.h"

namespace fw {

// What "clap.gui" offers on this platform; one source file per platform defines it.
struct GuiPlatform {
    // The only window API the editor embeds in.
    const char* window_api;
    // Input arrives on a descriptor the host watches ("clap.posix-fd-support").
    bool posix_fd;
    // Frames come from the host's timer ("clap.timer-support") rather than the window's own.
    bool host_timer;
};
extern const GuiPlatform kGuiPlatform;

// The host's parent window as the native handle the editor window takes.
std::uintptr_t parent_handle(const clap_window_t& window);

}  // namespace fw
