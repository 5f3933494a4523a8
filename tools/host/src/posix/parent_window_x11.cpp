/*
 * The X11 ParentWindow: a black top-level window whose Xlib display is kept in Native. attach
 * registers the connection's fd with a MainLoop so that pending X events are read and thrown away
 * whenever it becomes readable; detach removes it by the same fd. clap_window hands the window to
 * a plug-in GUI under the X11 API, and scale is fixed at 1.0.
 */
#include "clap_host/main_loop.h"
#include "clap_host/parent_window.h"
// After the project's headers: Xlib defines Status and others as macros.
#include <X11/Xlib.h>

namespace korvel_host {

// Holds the display connection. It stays null until open succeeds, and the destructor checks for
// that.
struct ParentWindow::Native {
    Display* display = nullptr;

    int fd() const { return ConnectionNumber(display); }
    void drain() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
};

// native_ is created in the constructor so the destructor can always dereference it.
ParentWindow::ParentWindow() : native_(std::make_unique<Native>()) {}

const char* ParentWindow::api() {
    return CLAP_WINDOW_API_X11;
}

dsp::Result<std::unique_ptr<ParentWindow>> ParentWindow::open(uint32_t width, uint32_t height) {
    std::unique_ptr<ParentWindow> window(new ParentWindow());
    Display* display = XOpenDisplay(nullptr);
    // On this path the window is destroyed with a null display, so its destructor skips the X
    // calls.
    if (display == nullptr) return dsp::Error{"No X display"};
    window->native_->display = display;
    const int screen = DefaultScreen(display);
    window->handle_ =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    window->width_ = width;
    window->height_ = height;
    XStoreName(display, window->handle_, "korvel-host");
    XSelectInput(display, window->handle_, StructureNotifyMask | SubstructureNotifyMask);
    XMapWindow(display, window->handle_);
    XSync(display, False);
    return window;
}

ParentWindow::~ParentWindow() {
    if (native_->display == nullptr) return;
    XDestroyWindow(native_->display, handle_);
    XCloseDisplay(native_->display);
}

clap_window_t ParentWindow::clap_window() const {
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = handle_;
    return window;
}

double ParentWindow::scale() const {
    return 1.0;
}

// The callback captures the Native pointer, which is valid only while this window lives, so detach
// has to run before the window is destroyed.
void ParentWindow::attach(MainLoop& loop) {
    Native* native = native_.get();
    loop.add_fd(native->fd(), CLAP_POSIX_FD_READ,
                [native](int, clap_posix_fd_flags_t) { native->drain(); });
}

void ParentWindow::detach(MainLoop& loop) {
    loop.remove_fd(native_->fd());
}

void ParentWindow::resize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    XResizeWindow(native_->display, handle_, width, height);
    XSync(native_->display, False);
}

// Returns 0 when the query fails; only the count is kept.
uint32_t ParentWindow::child_count() const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(native_->display, handle_, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    return count;
}

}  // namespace korvel_host
