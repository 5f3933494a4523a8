#include "platform_gui.h"

namespace fw {

// The editor window sets its own 15 ms timer, which the host's message loop delivers.
const GuiPlatform kGuiPlatform{CLAP_WINDOW_API_WIN32, false, false};

std::uintptr_t parent_handle(const clap_window_t& window) {
    return reinterpret_cast<std::uintptr_t>(window.win32);
}

}  // namespace fw
