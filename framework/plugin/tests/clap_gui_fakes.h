/*
 * Test doubles for the CLAP editor glue. FakeEditor stands in for the real window and writes every
 * call into a Log that the test owns, so the test can still read it after the glue has destroyed
 * the editor. Host is a CLAP host offering timer, POSIX-fd and GUI extensions, and its callbacks
 * append to its own call list. Host reaches its records through `clap.host_data`, which is set to
 * `this`, so a Host must stay where it was built.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clap_gui.h"

namespace fw::testing {

// An editor that records what the glue asks of it.
class FakeEditor final : public PluginEditor {
  public:
    // Shared by the editor and the test. It starts at 1180 x 760 points and scale 1, and `ask`
    // keeps the glue's resize callback, so a test can play the user dragging the resize handle.
    struct Log {
        std::vector<std::string> calls;
        WindowSize points{1180, 760};
        double scale = 1.0;
        bool open = false;
        std::function<bool(std::uint32_t, std::uint32_t)> ask;
    };
    explicit FakeEditor(Log& log) : log_(log) {}

    const char* open(std::uintptr_t parent) override {
        log_.calls.push_back("open " + std::to_string(parent));
        log_.open = true;
        return nullptr;
    }
    void close() override {
        log_.calls.push_back("close");
        log_.open = false;
    }
    bool is_open() const override { return log_.open; }
    void set_visible(bool visible) override { log_.calls.push_back(visible ? "show" : "hide"); }
    // Gives 42 only while open; the x11 tests expect the host to be asked to register that
    // descriptor.
    int fd() const override { return log_.open ? 42 : -1; }
    void on_fd() override { log_.calls.push_back("fd"); }
    void on_timer() override { log_.calls.push_back("timer"); }
    void set_scale(double s) override { log_.scale = s; }
    double scale() const override { return log_.scale; }
    // Pixels are points times scale, truncated: 1180 x 760 at scale 2 gives 2360 x 1520.
    WindowSize pixel_size() const override {
        return {static_cast<std::uint32_t>(log_.points.width * log_.scale),
                static_cast<std::uint32_t>(log_.points.height * log_.scale)};
    }
    void set_size(WindowSize points) override { log_.points = points; }
    void set_host_resize(std::function<bool(std::uint32_t, std::uint32_t)> ask) override {
        log_.ask = std::move(ask);
    }

  private:
    Log& log_;
};

struct Host {
    bool offer_timer = true;
    std::vector<std::string> calls;
    // Registration always succeeds with id 7 and records the period asked for.
    clap_host_timer_support_t timer{
        [](const clap_host_t* h, std::uint32_t period, clap_id* id) {
            self(h).calls.push_back("register timer " + std::to_string(period));
            *id = 7;
            return true;
        },
        [](const clap_host_t* h, clap_id id) {
            self(h).calls.push_back("unregister timer " + std::to_string(id));
            return true;
        }};
    // Register and unregister are recorded; modify is accepted without a record.
    clap_host_posix_fd_support_t fd{
        [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
            self(h).calls.push_back("register fd " + std::to_string(fd));
            return true;
        },
        [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; },
        [](const clap_host_t* h, int fd) {
            self(h).calls.push_back("unregister fd " + std::to_string(fd));
            return true;
        }};
    // Only the resize request is given, recorded as "resize WxH"; the other GUI callbacks are
    // null.
    clap_host_gui_t gui{
        nullptr,
        [](const clap_host_t* h, std::uint32_t w, std::uint32_t hh) {
            self(h).calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(hh));
            return true;
        },
        nullptr, nullptr, nullptr};
    clap_host_t clap{CLAP_VERSION,
                     this,
                     "test",
                     "",
                     "",
                     "1",
                     [](const clap_host_t* h, const char* id) -> const void* {
                         Host& s = self(h);
                         // With `offer_timer` false the timer extension is refused, as by a host
                         // without timer support.
                         if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
                             return s.offer_timer ? &s.timer : nullptr;
                         if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &s.fd;
                         if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &s.gui;
                         return nullptr;
                     },
                     nullptr,
                     nullptr,
                     nullptr};

    // Recovers the Host from the pointer the glue holds, through host_data.
    static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }
};

}  // namespace fw::testing
