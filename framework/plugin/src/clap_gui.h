#pragma once

#include <memory>
#include <optional>

#include "clap_abi/clap.h"
#include "framework/plugin_editor.h"

namespace fw {

// "clap.gui" for an embedded editor in the platform's one window API: on X11 the host's 15 ms
// timer drives frames and the window connection's descriptor delivers input; a Win32 window
// times its own frames. Main thread only.
class ClapGui {
  public:
    static constexpr std::uint32_t kTimerPeriodMs = 15;

    ClapGui(const clap_host_t* host, std::unique_ptr<PluginEditor> editor);
    ~ClapGui();
    ClapGui(const ClapGui&) = delete;
    ClapGui& operator=(const ClapGui&) = delete;

    // The host's extensions may be asked for only from init on.
    void attach_host();

    static const clap_plugin_gui_t* gui_extension();
    // Each nullptr where the platform does not use it.
    static const clap_plugin_timer_support_t* timer_extension();
    static const clap_plugin_posix_fd_support_t* fd_extension();

    bool is_api_supported(const char* api, bool floating) const;
    bool create(const char* api, bool floating);
    void destroy();
    bool set_scale(double scale);
    bool get_size(std::uint32_t* width, std::uint32_t* height) const;
    // The host cannot resize the window: a size is accepted only when it is the current one.
    bool set_size(std::uint32_t width, std::uint32_t height) const;
    // Shows or hides the open window; the timer and descriptor stay registered.
    bool set_visible(bool visible);
    bool set_parent(const clap_window_t* window);
    void on_timer(clap_id id);
    void on_fd(int fd);

  private:
    void close_window();

    const clap_host_t* host_;
    std::unique_ptr<PluginEditor> editor_;
    const clap_host_gui_t* host_gui_ = nullptr;
    const clap_host_timer_support_t* host_timer_ = nullptr;
    const clap_host_posix_fd_support_t* host_fd_ = nullptr;
    bool created_ = false;
    std::optional<clap_id> timer_;
    int registered_fd_ = -1;
};

// The instance's ClapGui, or nullptr when it has no editor; defined beside the plug-in record.
// Every editor call belongs on the main thread; one that comes elsewhere is logged.
ClapGui* clap_gui_of(const clap_plugin_t* plugin, const char* call);

}  // namespace fw
