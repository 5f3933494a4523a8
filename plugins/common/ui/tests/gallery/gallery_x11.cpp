#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

#include "gallery.h"

namespace ui::gallery {

namespace {

// The GL driver is unloaded when its last X connection closes, and what it allocated then
// looks leaked. One idle connection with GLX set up, kept for the life of the test process,
// keeps the driver loaded, so the leak checker reports only what is really lost.
void keep_gl_driver_loaded() {
    static Display* const keep = [] {
        Display* d = XOpenDisplay(nullptr);
        if (d != nullptr) glXQueryExtensionsString(d, DefaultScreen(d));
        return d;
    }();
    (void)keep;
}

}  // namespace

Harness::Harness(std::uint32_t width, std::uint32_t height)
    : state_(std::make_shared<fw::EditorWindowState>(width, height)) {
    keep_gl_driver_loaded();
    Display* d = XOpenDisplay(nullptr);
    display_ = d;
    if (d == nullptr) return;
    parent_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, 0);
    XMapWindow(d, parent_);
    XSync(d, False);
    GalleryState initial;
    initial.window = state_;
    editor_ = std::make_unique<fw::gui::Editor<GalleryState>>(state_, initial, build_gallery,
                                                              draw_gallery);
    editor_->window().set_host_resize([this](std::uint32_t w, std::uint32_t h) {
        ++resize_requests;
        last_request = {w, h};
        if (!agree_to_resize) return false;
        XResizeWindow(static_cast<Display*>(display_), parent_, w, h);
        XFlush(static_cast<Display*>(display_));
        return true;
    });
}

Harness::~Harness() {
    editor_.reset();
    if (auto* d = static_cast<Display*>(display_)) {
        XDestroyWindow(d, parent_);
        XCloseDisplay(d);
    }
}

fw::gui::OpenResult Harness::open() {
    if (display_ == nullptr) return {"Cannot connect to the X server"};
    return window().open(parent_);
}

void Harness::pump(int ticks) {
    using clock = std::chrono::steady_clock;
    for (int t = 0; t < ticks; ++t) {
        const auto due = clock::now() + std::chrono::milliseconds(15);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - clock::now()).count();
            if (left <= 0) break;
            pollfd fd{window().fd(), POLLIN, 0};
            if (fd.fd >= 0 && poll(&fd, 1, static_cast<int>(left)) > 0 && (fd.revents & POLLIN))
                window().on_fd();
        }
        window().on_timer();
    }
}

}  // namespace ui::gallery
