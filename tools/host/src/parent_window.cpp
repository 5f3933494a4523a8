/*
 * Creates and owns a plain black X11 top-level window for a plug-in GUI to be embedded in, and
 * keeps track of its size. XSync after mapping and after resizing waits until the server has
 * handled the requests. The connection's fd lets a loop poll for X events, which drain reads and
 * throws away. child_count reports how many windows sit under this one.
 */
#include "clap_host/parent_window.h"

#include <X11/Xlib.h>

namespace korvel_host {

dsp::Result<std::unique_ptr<ParentWindow>> ParentWindow::open(uint32_t width, uint32_t height) {
    std::unique_ptr<ParentWindow> window(new ParentWindow());
    window->display_ = XOpenDisplay(nullptr);
    // Returning the error destroys the window, whose destructor finds no display and does nothing.
    if (window->display_ == nullptr) return dsp::Error{"No X display"};
    Display* display = window->display_;
    const int screen = DefaultScreen(display);
    window->window_ =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    window->width_ = width;
    window->height_ = height;
    XStoreName(display, window->window_, "korvel-host");
    // Selecting substructure notifications means that children created or reparented under the
    // window produce events on this connection.
    XSelectInput(display, window->window_, StructureNotifyMask | SubstructureNotifyMask);
    XMapWindow(display, window->window_);
    XSync(display, False);
    return window;
}

ParentWindow::~ParentWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

int ParentWindow::fd() const {
    return ConnectionNumber(display_);
}

void ParentWindow::drain() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

void ParentWindow::resize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    XResizeWindow(display_, window_, width, height);
    XSync(display_, False);
}

// Returns 0 when the query fails; the children array is freed because only the count is used.
uint32_t ParentWindow::child_count() const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    return count;
}

}  // namespace korvel_host
