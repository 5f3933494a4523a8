#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "clap_host/main_loop.h"

namespace korvel_host {

// Windows has no posix fds to watch: plug-ins get their events as window messages.
bool MainLoop::supports_fds() {
    return false;
}

bool MainLoop::add_fd(int, clap_posix_fd_flags_t, FdCallback) {
    return false;
}

// Waits for a message to this thread (or the timeout), then dispatches the messages queued,
// so the windows of this thread, the plug-in's among them, get their input and WM_TIMER. Those
// that arrive while it dispatches are taken only until the timeout is over, when the next timer
// is due: an editor that draws slower than its frame timer finds WM_TIMER due again at every
// look at the queue, and would otherwise keep the loop to itself.
void MainLoop::wait(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    const auto milliseconds = static_cast<DWORD>(std::max<int64_t>(timeout.count(), 0));
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    const DWORD woken = GetTickCount();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        const bool waiting = static_cast<LONG>(message.time - woken) <= 0;
        if (!waiting && Clock::now() >= until) break;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
        // WM_QUIT ends nothing here: the host's commands decide how long the loop runs.
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace korvel_host
