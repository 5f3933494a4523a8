#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "clap_abi/id.h"
#include "clap_abi/posix_fd_support.h"

namespace korvel_host {

// The host's main-thread loop: periodic timers, plus fds watched with poll(), level-triggered,
// on Linux; on Windows it is the thread's message loop and takes no fds.
class MainLoop {
  public:
    using Clock = std::chrono::steady_clock;
    using TimerCallback = std::function<void(clap_id)>;
    using FdCallback = std::function<void(int, clap_posix_fd_flags_t)>;

    // Periods below this are raised to it.
    static constexpr uint32_t MIN_PERIOD_MS = 1;

    // Whether this platform's loop watches fds (posix-fd-support); add_fd fails when not.
    static bool supports_fds();

    clap_id add_timer(uint32_t period_ms, TimerCallback callback);
    bool remove_timer(clap_id id);
    bool add_fd(int fd, clap_posix_fd_flags_t flags, FdCallback callback);
    bool modify_fd(int fd, clap_posix_fd_flags_t flags);
    bool remove_fd(int fd);
    // Called after every iteration, for work the host does on its main thread.
    void add_idle(std::function<void()> callback);

    size_t timer_count() const;
    size_t fd_count() const;

    // One iteration: waits at most `timeout` for an fd (or a window message on Windows) or the
    // next timer, then delivers what arrived and fires what is due.
    void run_once(std::chrono::milliseconds timeout);
    void run_for(std::chrono::milliseconds duration);

  private:
    // The platform's wait for fds or messages, which also delivers them.
    void wait(std::chrono::milliseconds timeout);

    struct Timer {
        clap_id id;
        Clock::duration period;
        Clock::time_point due;
        TimerCallback callback;
        bool removed;
    };
    struct Fd {
        int fd;
        clap_posix_fd_flags_t flags;
        FdCallback callback;
        bool removed;
    };

    std::vector<Timer> timers_;
    std::vector<Fd> fds_;
    std::vector<std::function<void()>> idles_;
    clap_id next_timer_id_ = 1;
};

}  // namespace korvel_host
