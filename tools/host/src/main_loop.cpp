#include "clap_host/main_loop.h"

#include <poll.h>

#include <algorithm>

namespace korvel_host {

clap_id MainLoop::add_timer(uint32_t period_ms, TimerCallback callback) {
    const auto period = std::chrono::milliseconds(std::max(period_ms, MIN_PERIOD_MS));
    const clap_id id = next_timer_id_++;
    timers_.push_back({id, period, Clock::now() + period, std::move(callback), false});
    return id;
}

bool MainLoop::remove_timer(clap_id id) {
    for (Timer& timer : timers_) {
        if (timer.id == id && !timer.removed) {
            timer.removed = true;
            return true;
        }
    }
    return false;
}

bool MainLoop::add_fd(int fd, clap_posix_fd_flags_t flags, FdCallback callback) {
    if (fd < 0) return false;
    for (const Fd& entry : fds_) {
        if (entry.fd == fd && !entry.removed) return false;
    }
    fds_.push_back({fd, flags, std::move(callback), false});
    return true;
}

bool MainLoop::modify_fd(int fd, clap_posix_fd_flags_t flags) {
    for (Fd& entry : fds_) {
        if (entry.fd == fd && !entry.removed) {
            entry.flags = flags;
            return true;
        }
    }
    return false;
}

bool MainLoop::remove_fd(int fd) {
    for (Fd& entry : fds_) {
        if (entry.fd == fd && !entry.removed) {
            entry.removed = true;
            return true;
        }
    }
    return false;
}

size_t MainLoop::timer_count() const {
    return std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.removed; });
}

size_t MainLoop::fd_count() const {
    return std::count_if(fds_.begin(), fds_.end(), [](const Fd& f) { return !f.removed; });
}

void MainLoop::add_idle(std::function<void()> callback) {
    idles_.push_back(std::move(callback));
}

void MainLoop::run_once(std::chrono::milliseconds timeout) {
    auto now = Clock::now();
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    for (const Timer& timer : timers_) {
        if (timer.removed) continue;
        const auto until = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now);
        wait = std::min(wait, std::max(until, std::chrono::milliseconds(0)));
    }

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
    poll(polled.data(), polled.size(), static_cast<int>(wait.count()));

    for (size_t k = 0; k < polled.size(); ++k) {
        clap_posix_fd_flags_t got = 0;
        if (polled[k].revents & POLLIN) got |= CLAP_POSIX_FD_READ;
        if (polled[k].revents & POLLOUT) got |= CLAP_POSIX_FD_WRITE;
        if (polled[k].revents & (POLLERR | POLLHUP | POLLNVAL)) got |= CLAP_POSIX_FD_ERROR;
        // A callback may have removed this fd meanwhile.
        if (got == 0 || fds_[owners[k]].removed) continue;
        FdCallback callback = fds_[owners[k]].callback;
        callback(polled[k].fd, got);
    }

    now = Clock::now();
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].removed || timers_[i].due > now) continue;
        timers_[i].due += timers_[i].period;
        // A late loop skips missed periods instead of firing a burst.
        if (timers_[i].due <= now) timers_[i].due = now + timers_[i].period;
        TimerCallback callback = timers_[i].callback;
        callback(timers_[i].id);
    }

    std::erase_if(timers_, [](const Timer& timer) { return timer.removed; });
    std::erase_if(fds_, [](const Fd& entry) { return entry.removed; });
    for (size_t i = 0; i < idles_.size(); ++i) idles_[i]();
}

void MainLoop::run_for(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        run_once(std::chrono::ceil<std::chrono::milliseconds>(end - now));
    }
}

}  // namespace korvel_host
