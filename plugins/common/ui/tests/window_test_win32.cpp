// Runs under wine: what only the Win32 editor window does, its frames from its own timer.
#include <gtest/gtest.h>

#include <chrono>

#include "gallery.h"
#include "message_loop.h"

// After every other header: windows.h's macros clash with common names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ui::gallery {
namespace {

HWND child_of(Harness& h) {
    return reinterpret_cast<HWND>(h.window().native_window());
}

GalleryState state_of(Harness& h) {
    return h.editor().read([](const GalleryState& s) { return s; });
}

// Dispatches messages for a while, as a host's loop would, whatever they do.
void run_loop_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    fw::gui::testing::dispatch_messages_until(
        [&] { return std::chrono::steady_clock::now() >= end; }, end);
}

TEST(EditorWindowWin32, FramesComeFromTheWindowsOwnTimerAndStopWhileHidden) {
    Harness host(1180, 760);
    ASSERT_TRUE(host.open());
    const auto frames = [&] { return state_of(host).frames; };
    // Nothing but the message loop runs: the frames come from the window's 15 ms timer.
    run_loop_for(std::chrono::milliseconds(600));
    const int shown = frames();
    EXPECT_GE(shown, 5);
    EXPECT_LE(shown, 600 / 15 + 2);

    host.window().set_visible(false);
    EXPECT_FALSE(IsWindowVisible(child_of(host)));
    const int before = frames();
    run_loop_for(std::chrono::milliseconds(300));
    EXPECT_EQ(frames(), before);

    host.window().set_visible(true);
    EXPECT_TRUE(IsWindowVisible(child_of(host)));
    run_loop_for(std::chrono::milliseconds(300));
    EXPECT_GT(frames(), before);
}

}  // namespace
}  // namespace ui::gallery
