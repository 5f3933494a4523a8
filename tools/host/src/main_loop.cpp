/*
 * A single-threaded main loop of timers, file descriptors and idle callbacks. Removal only marks
 * an entry, so a callback may remove timers or fds while run_once is iterating over them. run_once
 * waits through the platform's wait, which also dispatches fd callbacks. It then fires due timers,
 * erases marked entries and runs every idle callback.
 */
#include "clap_host/main_loop.h"

#include <algorithm>

namespace korvel_host {

// Periods below MIN_PERIOD_MS are raised to it, and the first firing comes one period from now.
// Ids come from a counter, so each call gets a new id.
clap_id MainLoop::add_timer(uint32_t period_ms, TimerCallback callback) {
    const auto period = std::chrono::milliseconds(std::max(period_ms, MIN_PERIOD_MS));
    const clap_id id = next_timer_id_++;
    timers_.push_back({id, period, Clock::now() + period, std::move(callback), false});
    return id;
}

// Only a live timer matches, so removing the same id twice returns false the second time.
bool MainLoop::remove_timer(clap_id id) {
    for (Timer& timer : timers_) {
        if (timer.id == id && !timer.removed) {
            timer.removed = true;
            return true;
        }
    }
    return false;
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

// The wait lasts until the nearest live timer is due, but never longer than timeout. It is rounded
// up to whole milliseconds so it does not wake just before the deadline, and an overdue timer
// gives a wait of 0.
void MainLoop::run_once(std::chrono::milliseconds timeout) {
    auto now = Clock::now();
    auto until_due = timeout;
    for (const Timer& timer : timers_) {
        if (timer.removed) continue;
        const auto until = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now);
        until_due = std::min(until_due, std::max(until, std::chrono::milliseconds(0)));
    }

    wait(until_due);

    now = Clock::now();
    // This is an index loop with a copied callback because a callback may call add_timer and
    // reallocate timers_.
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].removed || timers_[i].due > now) continue;
        // due advances by one period: with period 10 ms, due 100 and now 125, it becomes 110,
        // which is still past, so it is reset to 135.
        timers_[i].due += timers_[i].period;
        // A late loop skips missed periods instead of firing a burst.
        if (timers_[i].due <= now) timers_[i].due = now + timers_[i].period;
        TimerCallback callback = timers_[i].callback;
        callback(timers_[i].id);
    }

    std::erase_if(timers_, [](const Timer& timer) { return timer.removed; });
    std::erase_if(fds_, [](const Fd& entry) { return entry.removed; });
    // The size is read on each pass, so an idle added by an idle runs in the same pass.
    for (size_t i = 0; i < idles_.size(); ++i) idles_[i]();
}

// Each run_once gets the remaining time rounded up, so the loop ends at or after end.
void MainLoop::run_for(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        run_once(std::chrono::ceil<std::chrono::milliseconds>(end - now));
    }
}

}  // namespace korvel_host
