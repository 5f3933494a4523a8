#pragma once

#include <chrono>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace fw::gui::testing {

// Dispatches messages as a host's loop does until `done()` holds or `deadline` has passed;
// whether it held. Frames slower than the timer's period leave a tick always pending: the
// condition is checked after every message.
template <typename Done>
bool dispatch_messages_until(Done&& done, std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    return true;
}

}  // namespace fw::gui::testing
