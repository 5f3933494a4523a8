/*
 * Adapts a PluginEditor to the CLAP gui extension and, on platforms that need them, to the timer
 * and POSIX descriptor support extensions. Host calls arrive through the static thunks in Calls,
 * which find the ClapGui with clap_gui_of and forward to it; kGui, kTimer and kFd are the tables
 * of those thunks. attach_host looks up the host's matching extensions and drops any whose
 * register or unregister call is missing. create only validates and marks the instance; set_parent
 * opens the window, registers a timer and the editor's descriptor and gives the editor its resize
 * callback; destroy, also run by the destructor, undoes that.
 */
#include "clap_gui.h"

#include <cmath>
#include <cstring>
#include <string>

#include "framework/logger.h"
#include "platform_gui.h"

namespace fw {
namespace {

// True only for a non-null name equal to the platform's window api; the null check comes first
// because strcmp must not be given null.
bool is_window_api(const char* api) {
    return api && std::strcmp(api, kGuiPlatform.window_api) == 0;
}

// Each thunk passes the host call's name to clap_gui_of; when no instance is found, the thunk
// returns false or does nothing.
struct Calls {
    static bool is_api_supported(const clap_plugin_t* p, const char* api, bool floating) noexcept {
        const ClapGui* g = clap_gui_of(p, "gui.is_api_supported");
        return g && g->is_api_supported(api, floating);
    }
    static bool get_preferred_api(const clap_plugin_t* p, const char** api,
                                  bool* floating) noexcept {
        // Only embedded windows are offered, so the answer is always the platform api with
        // floating false; null out-pointers are refused.
        if (!clap_gui_of(p, "gui.get_preferred_api") || !api || !floating) return false;
        *api = kGuiPlatform.window_api;
        *floating = false;
        return true;
    }
    static bool create(const clap_plugin_t* p, const char* api, bool floating) noexcept {
        ClapGui* g = clap_gui_of(p, "gui.create");
        return g && g->create(api, floating);
    }
    static void destroy(const clap_plugin_t* p) noexcept {
        if (ClapGui* g = clap_gui_of(p, "gui.destroy")) g->destroy();
    }
    static bool set_scale(const clap_plugin_t* p, double scale) noexcept {
        ClapGui* g = clap_gui_of(p, "gui.set_scale");
        return g && g->set_scale(scale);
    }
    static bool get_size(const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) noexcept {
        const ClapGui* g = clap_gui_of(p, "gui.get_size");
        return g && g->get_size(w, h);
    }
    // The window is resized only by its own corner handle, through request_resize: the host
    // gets no resize hints and no size adjustment.
    static bool can_resize(const clap_plugin_t* p) noexcept {
        clap_gui_of(p, "gui.can_resize");
        return false;
    }
    static bool get_resize_hints(const clap_plugin_t* p, clap_gui_resize_hints_t*) noexcept {
        clap_gui_of(p, "gui.get_resize_hints");
        return false;
    }
    static bool adjust_size(const clap_plugin_t* p, std::uint32_t*, std::uint32_t*) noexcept {
        clap_gui_of(p, "gui.adjust_size");
        return false;
    }
    static bool set_size(const clap_plugin_t* p, std::uint32_t w, std::uint32_t h) noexcept {
        ClapGui* g = clap_gui_of(p, "gui.set_size");
        return g && g->set_size(w, h);
    }
    static bool set_parent(const clap_plugin_t* p, const clap_window_t* window) noexcept {
        ClapGui* g = clap_gui_of(p, "gui.set_parent");
        return g && g->set_parent(window);
    }
    // Embedded only: there is no floating window to make transient.
    static bool set_transient(const clap_plugin_t*, const clap_window_t*) noexcept { return false; }
    static void suggest_title(const clap_plugin_t*, const char*) noexcept {}
    static bool show(const clap_plugin_t* p) noexcept {
        ClapGui* g = clap_gui_of(p, "gui.show");
        return g && g->set_visible(true);
    }
    static bool hide(const clap_plugin_t* p) noexcept {
        ClapGui* g = clap_gui_of(p, "gui.hide");
        return g && g->set_visible(false);
    }

    static void on_timer(const clap_plugin_t* p, clap_id id) noexcept {
        if (ClapGui* g = clap_gui_of(p, "timer_support.on_timer")) g->on_timer(id);
    }
    static void on_fd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) noexcept {
        if (ClapGui* g = clap_gui_of(p, "posix_fd_support.on_fd")) g->on_fd(fd);
    }
};

// Aggregate initialisation is positional, so this order must follow the field order of
// clap_plugin_gui_t.
constexpr clap_plugin_gui_t kGui{
    &Calls::is_api_supported,
    &Calls::get_preferred_api,
    &Calls::create,
    &Calls::destroy,
    &Calls::set_scale,
    &Calls::get_size,
    &Calls::can_resize,
    &Calls::get_resize_hints,
    &Calls::adjust_size,
    &Calls::set_size,
    &Calls::set_parent,
    &Calls::set_transient,
    &Calls::suggest_title,
    &Calls::show,
    &Calls::hide,
};
constexpr clap_plugin_timer_support_t kTimer{&Calls::on_timer};
constexpr clap_plugin_posix_fd_support_t kFd{&Calls::on_fd};

}  // namespace

ClapGui::ClapGui(const clap_host_t* host, std::unique_ptr<PluginEditor> editor)
    : host_(host), editor_(std::move(editor)) {}

ClapGui::~ClapGui() {
    destroy();
}

void ClapGui::attach_host() {
    // Without a host or its get_extension call, no extension is looked up and the editor runs
    // without host timer, descriptor or resize requests.
    if (!host_ || !host_->get_extension) return;
    host_gui_ = static_cast<const clap_host_gui_t*>(host_->get_extension(host_, CLAP_EXT_GUI));
    // Timer and descriptor tables are queried only where the platform uses them; a table missing
    // register or unregister is cleared, so later code needs only a null check.
    if (kGuiPlatform.host_timer) {
        host_timer_ = static_cast<const clap_host_timer_support_t*>(
            host_->get_extension(host_, CLAP_EXT_TIMER_SUPPORT));
        if (host_timer_ && (!host_timer_->register_timer || !host_timer_->unregister_timer))
            host_timer_ = nullptr;
    }
    if (kGuiPlatform.posix_fd) {
        host_fd_ = static_cast<const clap_host_posix_fd_support_t*>(
            host_->get_extension(host_, CLAP_EXT_POSIX_FD_SUPPORT));
        if (host_fd_ && (!host_fd_->register_fd || !host_fd_->unregister_fd)) host_fd_ = nullptr;
    }
}

const clap_plugin_gui_t* ClapGui::gui_extension() {
    return &kGui;
}
const clap_plugin_timer_support_t* ClapGui::timer_extension() {
    return kGuiPlatform.host_timer ? &kTimer : nullptr;
}
const clap_plugin_posix_fd_support_t* ClapGui::fd_extension() {
    return kGuiPlatform.posix_fd ? &kFd : nullptr;
}

bool ClapGui::is_api_supported(const char* api, bool floating) const {
    return is_window_api(api) && !floating;
}

bool ClapGui::create(const char* api, bool floating) {
    // A second create before destroy fails, as do a floating window and any other api.
    if (created_ || !is_api_supported(api, floating)) return false;
    // Where frames come from the host's timer, without it no frame would ever be drawn.
    if (kGuiPlatform.host_timer && !host_timer_) {
        log(LogLevel::Error, "The host offers no timer support; the editor cannot run");
        return false;
    }
    created_ = true;
    return true;
}

void ClapGui::destroy() {
    close_window();
    created_ = false;
}

// Unregistering before closing stops timer and descriptor calls for a window that is going away;
// resetting timer_ and registered_fd_ makes a repeated call, such as the destructor after destroy,
// touch the host no further.
void ClapGui::close_window() {
    if (timer_ && host_timer_) host_timer_->unregister_timer(host_, *timer_);
    timer_.reset();
    if (registered_fd_ >= 0 && host_fd_) host_fd_->unregister_fd(host_, registered_fd_);
    registered_fd_ = -1;
    if (editor_->is_open()) editor_->close();
}

bool ClapGui::set_scale(double scale) {
    // The negated comparison also rejects NaN and isfinite rejects infinity, so 0, -1, NaN and
    // +inf all return false and leave the scale unchanged.
    if (!created_ || !(scale > 0.0) || !std::isfinite(scale)) return false;
    editor_->set_scale(scale);
    return true;
}

bool ClapGui::get_size(std::uint32_t* width, std::uint32_t* height) const {
    if (!created_ || !width || !height) return false;
    const WindowSize px = editor_->pixel_size();
    *width = px.width;
    *height = px.height;
    return true;
}

// The host cannot pick a size: only the current one is accepted, so 800x600 succeeds when the
// editor reports 800x600 and 801x600 fails.
bool ClapGui::set_size(std::uint32_t width, std::uint32_t height) const {
    if (!created_) return false;
    const WindowSize px = editor_->pixel_size();
    return width == px.width && height == px.height;
}

bool ClapGui::set_visible(bool visible) {
    if (!created_) return false;
    editor_->set_visible(visible);
    return true;
}

bool ClapGui::set_parent(const clap_window_t* window) {
    // Requires a prior create, a parent of the platform api and a closed editor, so a second
    // set_parent before destroy fails.
    if (!created_ || !window || !is_window_api(window->api) || editor_->is_open()) return false;
    if (const char* error = editor_->open(parent_handle(*window))) {
        log(LogLevel::Error, std::string("The editor window could not open: ") + error);
        return false;
    }
    if (host_timer_) {
        clap_id id = CLAP_INVALID_ID;
        // A refused timer closes the window again, so the call fails with the editor back in its
        // closed state.
        if (!host_timer_->register_timer(host_, kTimerPeriodMs, &id)) {
            log(LogLevel::Error, "The host refused the editor's timer");
            editor_->close();
            return false;
        }
        timer_ = id;
    }
    // The descriptor is optional: if it is absent or not registered, registered_fd_ stays -1 and
    // on_fd ignores every descriptor.
    const int fd = editor_->fd();
    if (host_fd_ && fd >= 0 && host_fd_->register_fd(host_, fd, CLAP_POSIX_FD_READ))
        registered_fd_ = fd;
    // The host pointers are copied into the callback rather than capturing this; request_resize is
    // checked for null on each request, and false means the window keeps its size.
    const clap_host_t* host = host_;
    const clap_host_gui_t* host_gui = host_gui_;
    editor_->set_host_resize([host, host_gui](std::uint32_t w, std::uint32_t h) {
        return host_gui && host_gui->request_resize && host_gui->request_resize(host, w, h);
    });
    return true;
}

void ClapGui::on_timer(clap_id id) {
    // Ignores any other timer id, and calls that arrive after the window has closed.
    if (timer_ && id == *timer_ && editor_->is_open()) editor_->on_timer();
}

void ClapGui::on_fd(int fd) {
    if (fd == registered_fd_ && editor_->is_open()) editor_->on_fd();
}

}  // namespace fw
