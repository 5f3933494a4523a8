/*
 * Checks the X11 build of the editor glue. The editor opens in the host's window once set_parent
 * comes, and the host is asked for a 15 ms timer and for the editor's descriptor. Only the ids the
 * host handed out reach the editor, and destroy or the destructor gives both back. Without timer
 * support from the host, no editor is made.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clap_gui.h"
#include "clap_gui_fakes.h"

namespace fw {
namespace {

using testing::FakeEditor;
using testing::Host;

// Builds a parent window value for the given X11 window id.
clap_window_t x11(unsigned long id) {
    clap_window_t w{};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = id;
    return w;
}

TEST(ClapGui, EmbedsAnX11WindowDrivenByTheHostsTimerAndFd) {
    Host host;
    FakeEditor::Log log;
    {
        ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
        gui.attach_host();
        EXPECT_NE(ClapGui::timer_extension(), nullptr);
        EXPECT_NE(ClapGui::fd_extension(), nullptr);
        EXPECT_TRUE(gui.is_api_supported(CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE(gui.is_api_supported(CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE(gui.is_api_supported(CLAP_WINDOW_API_WIN32, false));
        // Floating windows are refused.
        EXPECT_FALSE(gui.create(CLAP_WINDOW_API_X11, true));
        ASSERT_TRUE(gui.create(CLAP_WINDOW_API_X11, false));
        // A second create while a window exists is refused.
        EXPECT_FALSE(gui.create(CLAP_WINDOW_API_X11, false));

        const clap_window_t parent = x11(99);
        ASSERT_TRUE(gui.set_parent(&parent));
        EXPECT_FALSE(gui.set_parent(&parent));
        // Registration waits for set_parent, since the descriptor exists only once the editor is
        // open. The fake host hands out timer id 7, and the fake editor's descriptor is 42.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"register timer 15", "register fd 42"}));
        gui.on_timer(8);
        gui.on_timer(7);
        // Timer 8 and descriptor 41 were not handed out to this instance and are dropped, so one
        // timer and one fd reach the editor.
        gui.on_fd(41);
        gui.on_fd(42);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"open 99", "timer", "fd"}));

        // The resize handle's requests go to the host.
        ASSERT_TRUE(log.ask);
        EXPECT_TRUE(log.ask(1300, 800));
        EXPECT_EQ(host.calls.back(), "resize 1300x800");

        gui.destroy();
        EXPECT_FALSE(log.open);
        // The timer is given back before the descriptor.
        EXPECT_EQ(host.calls[host.calls.size() - 2], "unregister timer 7");
        EXPECT_EQ(host.calls.back(), "unregister fd 42");
        // After destroy the old id no longer reaches the editor, so the last call stays the close.
        gui.on_timer(7);
        EXPECT_EQ(log.calls.back(), "close");
        // A second opening works the same way.
        ASSERT_TRUE(gui.create(CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui.set_parent(&parent));
        EXPECT_TRUE(log.open);
    }
    // Destroying the instance with the window open closes it and gives the timer back.
    EXPECT_FALSE(log.open);
    EXPECT_EQ(host.calls[host.calls.size() - 2], "unregister timer 7");
}

TEST(ClapGui, ShowAndHideReachTheOpenEditor) {
    Host host;
    FakeEditor::Log log;
    ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
    gui.attach_host();
    // Visibility is refused while no editor exists.
    EXPECT_FALSE(gui.set_visible(false));  // before create
    ASSERT_TRUE(gui.create(CLAP_WINDOW_API_X11, false));
    const clap_window_t parent = x11(3);
    ASSERT_TRUE(gui.set_parent(&parent));
    EXPECT_TRUE(gui.set_visible(false));
    gui.on_timer(7);
    EXPECT_TRUE(gui.set_visible(true));
    // Hidden, the timer still reaches the editor, which keeps taking its input.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open 3", "hide", "timer", "show"}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"register timer 15", "register fd 42"}));
}

TEST(ClapGui, NoTimerSupportNoEditor) {
    Host host;
    host.offer_timer = false;
    FakeEditor::Log log;
    ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
    gui.attach_host();
    // Without a timer the editor would get no frames, so create is refused, and set_parent then
    // has nothing to open.
    EXPECT_FALSE(gui.create(CLAP_WINDOW_API_X11, false));
    const clap_window_t parent = x11(5);
    EXPECT_FALSE(gui.set_parent(&parent));
    EXPECT_TRUE(log.calls.empty());
}

}  // namespace
}  // namespace fw
