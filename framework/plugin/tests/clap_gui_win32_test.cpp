/*
 * Checks the Win32 build of the editor glue against the fake host and editor. The window is
 * embedded by handle and takes its frame ticks from its own timer, so the host is never asked for
 * a timer or a descriptor. The window is torn down by destroy or by the glue's destructor.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clap_gui.h"
#include "clap_gui_fakes.h"
#include "platform_gui.h"

namespace fw {
namespace {

using testing::FakeEditor;
using testing::Host;

// Builds a parent window value that carries the given handle as its HWND pointer.
clap_window_t win32(std::uintptr_t handle) {
    clap_window_t w{};
    w.api = CLAP_WINDOW_API_WIN32;
    w.win32 = reinterpret_cast<void*>(handle);
    return w;
}

// The window sets its own frame timer, so the host gives neither a timer nor a descriptor.
TEST(ClapGui, EmbedsAWin32WindowThatTimesItsOwnFrames) {
    Host host;
    FakeEditor::Log log;
    EXPECT_STREQ(kGuiPlatform.window_api, "win32");
    // On this platform the host is offered no timer or fd extension.
    EXPECT_EQ(ClapGui::timer_extension(), nullptr);
    EXPECT_EQ(ClapGui::fd_extension(), nullptr);
    {
        ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
        gui.attach_host();
        EXPECT_TRUE(gui.is_api_supported(CLAP_WINDOW_API_WIN32, false));
        EXPECT_FALSE(gui.is_api_supported(CLAP_WINDOW_API_WIN32, true));
        EXPECT_FALSE(gui.is_api_supported(CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE(gui.create(CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui.create(CLAP_WINDOW_API_WIN32, false));

        clap_window_t wrong{};
        wrong.api = CLAP_WINDOW_API_X11;
        wrong.x11 = 12;
        EXPECT_FALSE(gui.set_parent(&wrong));
        // A handle wider than 32 bits reaches the editor whole.
        const std::uintptr_t handle = 0x1234'5678'9ABCull;
        const clap_window_t parent = win32(handle);
        ASSERT_TRUE(gui.set_parent(&parent));
        EXPECT_FALSE(gui.set_parent(&parent));
        // The streamed message is built only on failure, when the list is non-empty, so front()
        // has an element.
        EXPECT_TRUE(host.calls.empty()) << host.calls.front();
        gui.on_timer(7);
        // Neither callback reaches the editor here, since nothing was registered with the host.
        gui.on_fd(42);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"open " + std::to_string(handle)}));

        ASSERT_TRUE(log.ask);
        EXPECT_TRUE(log.ask(1300, 800));
        EXPECT_EQ(host.calls.back(), "resize 1300x800");
        gui.destroy();
        EXPECT_FALSE(log.open);
        EXPECT_EQ(log.calls.back(), "close");
        // Create and set_parent work again after destroy.
        ASSERT_TRUE(gui.create(CLAP_WINDOW_API_WIN32, false));
        ASSERT_TRUE(gui.set_parent(&parent));
    }
    EXPECT_FALSE(log.open);
    // There are no unregister calls: nothing was registered, so nothing is given back.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"resize 1300x800"}));
}

TEST(ClapGui, AHostWithoutTimerSupportStillGetsAWin32Editor) {
    Host host;
    // Win32 frames need no timer from the host, so refusing one still leaves an editor.
    host.offer_timer = false;
    FakeEditor::Log log;
    ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
    gui.attach_host();
    ASSERT_TRUE(gui.create(CLAP_WINDOW_API_WIN32, false));
    const clap_window_t parent = win32(5);
    EXPECT_TRUE(gui.set_parent(&parent));
    EXPECT_TRUE(gui.set_visible(false));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open 5", "hide"}));
}

}  // namespace
}  // namespace fw
