/*
 * Tests editor embedding with three checks. The first opens and closes the fixture plug-in's
 * editor inside a parent window three times, while a main loop drives the editor's timer and
 * window events on the test thread. The second sends a resize request through the host's GUI
 * extension and checks that the parent window resizes. The third runs the host program's edit
 * command and checks its output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "clap_host/instance.h"
#include "clap_host/library.h"
#include "clap_host/main_loop.h"
#include "clap_host/parent_window.h"
#include "fixture_probe.h"
#include "support/platform.h"

namespace {

using namespace std::chrono_literals;

TEST(EditorWindow, TimersAndTheLoopDriveAnEmbeddedEditorOnTheMainThread) {
    auto library = korvel_host::PluginLibrary::open(FIXTURE_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    auto parent = korvel_host::ParentWindow::open(640, 400);
    ASSERT_TRUE(parent.ok()) << parent.error();
    korvel_host::MainLoop loop;
    // Giving the instance this loop and parent makes the plug-in's timer and descriptor
    // registrations go to this loop, which the counts below check.
    auto instance = korvel_host::Instance::create(*library.value(), FIXTURE_PLUGIN_ID,
                                                  {.loop = &loop, .parent = parent.value().get()});
    ASSERT_TRUE(instance.ok()) << instance.error();
    korvel_host::Instance& in = *instance.value();
    const clap_plugin_gui_t* gui = in.gui();
    ASSERT_NE(gui, nullptr);
    const auto& probe = *static_cast<const fixture_probe_t*>(
        in.plugin()->get_extension(in.plugin(), FIXTURE_PROBE_ID));

    // Three openings show that each close removes the timer, the descriptors and the child window,
    // so the next opening starts clean.
    for (int opening = 0; opening < 3; ++opening) {
        const char* api = korvel_host::ParentWindow::api();
        ASSERT_TRUE(gui->is_api_supported(in.plugin(), api, false));
        ASSERT_TRUE(gui->create(in.plugin(), api, false));
        const clap_window_t window = parent.value()->clap_window();
        ASSERT_TRUE(gui->set_parent(in.plugin(), &window));
        ASSERT_TRUE(gui->show(in.plugin()));
        EXPECT_EQ(parent.value()->child_count(), 1u);
        EXPECT_EQ(loop.timer_count(), 1u);

        const uint32_t ticks = probe.timer_ticks(in.plugin());
        const uint32_t events = probe.loop_events(in.plugin());
        // Eight ticks of the 15 ms timer, however late a loaded machine gives them; the period
        // is a lower bound, so they take at least seven periods after the first.
        const auto start = std::chrono::steady_clock::now();
        const auto patience = start + 20s;
        // The loop runs 5 ms at a time until eight new ticks have fired or the 20 s patience runs
        // out.
        while (probe.timer_ticks(in.plugin()) - ticks < 8 &&
               std::chrono::steady_clock::now() < patience) {
            loop.run_once(5ms);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const uint32_t fired = probe.timer_ticks(in.plugin()) - ticks;
        ASSERT_EQ(fired, 8u);
        // Eight ticks take at least seven 15 ms periods, so 105 ms.
        EXPECT_GE(elapsed, 7 * 15ms);
        // Each tick sends the window an event (a pipe byte, a posted message) the loop delivers.
        EXPECT_GE(probe.loop_events(in.plugin()) - events, fired - 1);

        gui->hide(in.plugin());
        gui->destroy(in.plugin());
        // Hiding and destroying the editor removes every timer and descriptor it registered.
        EXPECT_EQ(loop.timer_count(), 0u);
        EXPECT_EQ(loop.fd_count(), 0u);
        EXPECT_EQ(parent.value()->child_count(), 0u);
    }
    EXPECT_EQ(probe.loop_events_off_main(in.plugin()), 0u);
    EXPECT_EQ(probe.thread_faults(in.plugin()), 0u);
    EXPECT_TRUE(in.host().violations().empty());
}

TEST(EditorWindow, ResizeRequestsResizeTheParent) {
    auto parent = korvel_host::ParentWindow::open(300, 200);
    ASSERT_TRUE(parent.ok()) << parent.error();
    // The host is built directly with the parent and no plug-in, and its phase is set to inactive
    // before the request.
    korvel_host::Host host({.parent = parent.value().get()});
    host.set_phase(korvel_host::Phase::inactive);
    const auto* gui =
        static_cast<const clap_host_gui_t*>(host.clap()->get_extension(host.clap(), CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->request_resize(host.clap(), 1180, 760));
    EXPECT_EQ(parent.value()->width(), 1180u);
    EXPECT_EQ(parent.value()->height(), 760u);
    // A request with zero width is refused.
    EXPECT_FALSE(gui->request_resize(host.clap(), 0, 760));
}

TEST(EditorWindow, EditCommandEmbedsTheEditorForAWhile) {
    const auto [status, out] =
        host_test::run_program(KORVEL_HOST_PATH, {"edit", FIXTURE_PATH, "0.2"});
    EXPECT_EQ(status, 0);
    // While open, the demonstration signal played through the plug-in in 512-frame blocks.
    const std::string head = "editor open at 320 x 200\nprocessed ";
    const std::string tail = " frames\n";
    ASSERT_TRUE(out.starts_with(head) && out.ends_with(tail)) << out;
    // The frame count is the text between the fixed head and tail, and it must be all digits.
    const std::string count = out.substr(head.size(), out.size() - head.size() - tail.size());
    ASSERT_FALSE(count.empty());
    ASSERT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << out;
    const long long frames = std::stoll(count);
    EXPECT_GT(frames, 0);
    // Frames are counted in whole 512-frame blocks, so the count is a multiple of 512.
    EXPECT_EQ(frames % 512, 0);
}

}  // namespace
