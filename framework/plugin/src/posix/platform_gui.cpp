/*
 * Editor embeds in X11 windows, with host-watched descriptor input and host-timer frames.
 */
#include "platform_gui.h"

namespace fw {

const GuiPlatform kGuiPlatform{CLAP_WINDOW_API_X11, true, true};

std::uintptr_t parent_handle(const clap_window_t& window) {
    return window.x11;
}

}  // namespace fw
