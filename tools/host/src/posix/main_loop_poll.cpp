/*
 * poll-based MainLoop backend for POSIX: fds are watched with poll, and wait also serves as the
 * loop's sleep until the timeout.
 */
#include <poll.h>

#include "clap_host/main_loop.h"

namespace korvel_host {

bool MainLoop::supports_fds() {
    return true;
}

// Rejects a negative fd and an fd that is already registered and live; an entry marked removed but
// not yet erased does not block adding it again.
bool MainLoop::add_fd(int fd, clap_posix_fd_flags_t flags, FdCallback callback) {
    if (fd < 0) return false;
    for (const Fd& entry : fds_) {
        if (entry.fd == fd && !entry.removed) return false;
    }
    fds_.push_back({fd, flags, std::move(callback), false});
    return true;
}

// owners maps each pollfd back to its index in fds_. Those indices stay valid during the callbacks
// because removal only marks entries and new ones are appended. poll reports error and hang-up
// without being asked, and these become CLAP_POSIX_FD_ERROR. With no fds, poll simply sleeps for
// timeout.
void MainLoop::wait(std::chrono::milliseconds timeout) {
    std::vector<pollfd> polled;
    std::vector<size_t> owners;
    for (size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i].removed) continue;
        short events = 0;
        if (fds_[i].flags & CLAP_POSIX_FD_READ) events |= POLLIN;
        if (fds_[i].flags & CLAP_POSIX_FD_WRITE) events |= POLLOUT;
        polled.push_back({fds_[i].fd, events, 0});
        owners.push_back(i);
    }
    poll(polled.data(), polled.size(), static_cast<int>(timeout.count()));

    for (size_t k = 0; k < polled.size(); ++k) {
        clap_posix_fd_flags_t got = 0;
        if (polled[k].revents & POLLIN) got |= CLAP_POSIX_FD_READ;
        if (polled[k].revents & POLLOUT) got |= CLAP_POSIX_FD_WRITE;
        if (polled[k].revents & (POLLERR | POLLHUP | POLLNVAL)) got |= CLAP_POSIX_FD_ERROR;
        // A callback may have removed this fd meanwhile.
        if (got == 0 || fds_[owners[k]].removed) continue;
        // The callback is copied because it may add an fd and reallocate fds_.
        FdCallback callback = fds_[owners[k]].callback;
        callback(polled[k].fd, got);
    }
}

}  // namespace korvel_host
