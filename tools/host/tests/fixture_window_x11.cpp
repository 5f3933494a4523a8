// The fixture's window on X11: a child of the host's window, and a pipe written on every tick
// that the host watches as an fd, beside the display's connection.
#include <X11/Xlib.h>
#include <unistd.h>

#include "fixture.h"

namespace {

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
    int pipe_fds[2] = {-1, -1};
};

X11Window* state(Fixture& f) {
    return static_cast<X11Window*>(f.window);
}

}  // namespace

const char* fixture_window_api() {
    return CLAP_WINDOW_API_X11;
}

// f.window is set before any step that can fail, so a false return still leaves the partly built
// X11Window where fixture_window_close can free it.
bool fixture_window_open(Fixture& f, const clap_window_t& parent) {
    if (f.host_fds == nullptr) return false;
    auto* w = new X11Window();
    f.window = w;
    w->display = XOpenDisplay(nullptr);
    if (w->display == nullptr) return false;
    w->window = XCreateSimpleWindow(w->display, parent.x11, 0, 0, 320, 200, 0, 0, 0);
    XMapWindow(w->display, w->window);
    // XSync sends the create and map requests and waits for the server to handle them.
    XSync(w->display, False);
    if (pipe(w->pipe_fds) != 0) return false;
    // Both the pipe's read end and the display's connection are watched for reading. Because of
    // &&, the connection is not registered if the pipe's registration fails.
    return f.host_fds->register_fd(f.host, w->pipe_fds[0], CLAP_POSIX_FD_READ) &&
           f.host_fds->register_fd(f.host, ConnectionNumber(w->display), CLAP_POSIX_FD_READ);
}

// One byte is written per tick, and fixture_window_on_fd counts each byte read as one loop event.
bool fixture_window_tick(Fixture& f) {
    const char byte = 1;
    return state(f) != nullptr && write(state(f)->pipe_fds[1], &byte, 1) == 1;
}

void fixture_window_on_fd(Fixture& f, int fd, clap_posix_fd_flags_t flags) {
    X11Window* w = state(f);
    if (w == nullptr) return;
    if (fd == w->pipe_fds[0] && (flags & CLAP_POSIX_FD_READ)) {
        char byte;
        if (read(fd, &byte, 1) == 1) note_loop_event(f);
    }
    // Queued X events are drained and ignored so that the connection's input does not pile up.
    if (w->display != nullptr && fd == ConnectionNumber(w->display)) {
        while (XPending(w->display) > 0) {
            XEvent event;
            XNextEvent(w->display, &event);
        }
    }
}

// Each fd is unregistered before it is closed. The checks on pipe_fds and display let a window
// whose open failed partway be closed as well.
void fixture_window_close(Fixture& f) {
    X11Window* w = state(f);
    if (w == nullptr) return;
    if (w->pipe_fds[0] >= 0) {
        if (f.host_fds) f.host_fds->unregister_fd(f.host, w->pipe_fds[0]);
        close(w->pipe_fds[0]);
        close(w->pipe_fds[1]);
    }
    if (w->display != nullptr) {
        if (f.host_fds) f.host_fds->unregister_fd(f.host, ConnectionNumber(w->display));
        if (w->window != 0) XDestroyWindow(w->display, w->window);
        XCloseDisplay(w->display);
    }
    delete w;
    f.window = nullptr;
}
