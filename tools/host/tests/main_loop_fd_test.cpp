// The Linux loop's fds, watched with poll().
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "clap_host/host.h"
#include "clap_host/main_loop.h"

namespace {

using namespace std::chrono_literals;

TEST(MainLoop, OffersPosixFdSupportThroughTheHost) {
    korvel_host::MainLoop loop;
    EXPECT_TRUE(korvel_host::MainLoop::supports_fds());
    korvel_host::Host host({.loop = &loop});
    host.set_phase(korvel_host::Phase::inactive);
    EXPECT_NE(host.clap()->get_extension(host.clap(), CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
}

TEST(MainLoop, FdCallbacksAreLevelTriggeredAndFollowTheirFlags) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    korvel_host::MainLoop loop;
    int reads = 0;
    int writes = 0;
    EXPECT_TRUE(loop.add_fd(fds[0], CLAP_POSIX_FD_READ, [&](int, clap_posix_fd_flags_t flags) {
        if (flags & CLAP_POSIX_FD_READ) ++reads;
    }));
    // Registering an fd that is already watched is refused.
    EXPECT_FALSE(loop.add_fd(fds[0], CLAP_POSIX_FD_READ, [](int, clap_posix_fd_flags_t) {}));
    // The write end starts with no flags, so it is watched but not reported until modified.
    EXPECT_TRUE(loop.add_fd(fds[1], 0, [&](int, clap_posix_fd_flags_t flags) {
        if (flags & CLAP_POSIX_FD_WRITE) ++writes;
    }));

    loop.run_once(5ms);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(writes, 0);

    // One byte makes the read end ready; since nothing reads it, each later run reports it again.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.run_once(5ms);
    loop.run_once(5ms);
    EXPECT_EQ(reads, 2);  // not read yet, so still ready

    EXPECT_TRUE(loop.modify_fd(fds[1], CLAP_POSIX_FD_WRITE));
    // The pipe has room, so the write end is reported at once; the read end, still holding the
    // byte, fires a third time here.
    loop.run_once(5ms);
    EXPECT_EQ(writes, 1);

    EXPECT_TRUE(loop.remove_fd(fds[0]));
    EXPECT_TRUE(loop.remove_fd(fds[1]));
    loop.run_once(5ms);
    // After removal neither callback runs, even though the byte is still unread.
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(loop.fd_count(), 0u);
    close(fds[0]);
    close(fds[1]);
}

TEST(MainLoop, PollWakesForAnFdBeforeTheTimeout) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    korvel_host::MainLoop loop;
    bool ready = false;
    loop.add_fd(fds[0], CLAP_POSIX_FD_READ, [&](int, clap_posix_fd_flags_t) { ready = true; });
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    const auto start = korvel_host::MainLoop::Clock::now();
    // The timeout is far longer than the writer's 20 ms delay; returning within 2 s shows poll
    // woke for the fd.
    loop.run_once(5000ms);
    writer.join();
    EXPECT_TRUE(ready);
    EXPECT_LT(korvel_host::MainLoop::Clock::now() - start, 2000ms);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
