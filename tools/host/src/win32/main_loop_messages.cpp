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
// so the windows of this thread, the plug-in's among them, get their input and WM_TIMER. A
// window that keeps its queue full (a WM_PAINT never validated) still leaves the timers a turn.
void MainLoop::wait(std::chrono::milliseconds timeout) {
    constexpr int MESSAGES_PER_TURN = 256;
    const auto milliseconds = static_cast<DWORD>(std::max<int64_t>(timeout.count(), 0));
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    for (int n = 0; n < MESSAGES_PER_TURN && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
         ++n) {
        // WM_QUIT ends nothing here: the host's commands decide how long the loop runs.
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace korvel_host
