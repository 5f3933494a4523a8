#include "clap_gui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fw {
namespace {

// An editor that records what the glue asks of it.
class FakeEditor final : public PluginEditor {
  public:
    struct Log {
        std::vector<std::string> calls;
        WindowSize points{1180, 760};
        double scale = 1.0;
        bool open = false;
        std::function<bool(std::uint32_t, std::uint32_t)> ask;
    };
    explicit FakeEditor(Log& log) : log_(log) {}

    const char* open(unsigned long parent) override {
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
    int fd() const override { return log_.open ? 42 : -1; }
    void on_fd() override { log_.calls.push_back("fd"); }
    void on_timer() override { log_.calls.push_back("timer"); }
    void set_scale(double s) override { log_.scale = s; }
    double scale() const override { return log_.scale; }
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
                         if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
                             return s.offer_timer ? &s.timer : nullptr;
                         if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &s.fd;
                         if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &s.gui;
                         return nullptr;
                     },
                     nullptr,
                     nullptr,
                     nullptr};

    static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }
};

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
        EXPECT_TRUE(gui.is_api_supported(CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE(gui.is_api_supported(CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE(gui.is_api_supported(CLAP_WINDOW_API_WIN32, false));
        EXPECT_FALSE(gui.create(CLAP_WINDOW_API_X11, true));
        ASSERT_TRUE(gui.create(CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE(gui.create(CLAP_WINDOW_API_X11, false));

        const clap_window_t parent = x11(99);
        ASSERT_TRUE(gui.set_parent(&parent));
        EXPECT_FALSE(gui.set_parent(&parent));
        EXPECT_EQ(host.calls, (std::vector<std::string>{"register timer 15", "register fd 42"}));
        gui.on_timer(8);
        gui.on_timer(7);
        gui.on_fd(41);
        gui.on_fd(42);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"open 99", "timer", "fd"}));

        // The resize handle's requests go to the host.
        ASSERT_TRUE(log.ask);
        EXPECT_TRUE(log.ask(1300, 800));
        EXPECT_EQ(host.calls.back(), "resize 1300x800");

        gui.destroy();
        EXPECT_FALSE(log.open);
        EXPECT_EQ(host.calls[host.calls.size() - 2], "unregister timer 7");
        EXPECT_EQ(host.calls.back(), "unregister fd 42");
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

// The host cannot size the window: a request succeeds only for the size it has, in pixels at
// the host's scale, and changes nothing.
TEST(ClapGui, SizesArePixelsAtTheHostScaleAndTheHostCannotChangeThem) {
    Host host;
    FakeEditor::Log log;
    ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
    gui.attach_host();
    EXPECT_FALSE(gui.set_size(1180, 760));  // before create
    ASSERT_TRUE(gui.create(CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui.set_scale(2.0));
    EXPECT_FALSE(gui.set_scale(0.0));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui.get_size(&w, &h));
    EXPECT_EQ(w, 2360u);
    EXPECT_EQ(h, 1520u);
    EXPECT_TRUE(gui.set_size(2360, 1520));
    for (const auto& [width, height] :
         {std::pair{2401u, 1520u}, {2360u, 1519u}, {1180u, 760u}, {1000u, 700u}}) {
        EXPECT_FALSE(gui.set_size(width, height)) << width << " x " << height;
    }
    EXPECT_EQ(log.points, (WindowSize{1180, 760}));
}

TEST(ClapGui, ShowAndHideReachTheOpenEditor) {
    Host host;
    FakeEditor::Log log;
    ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
    gui.attach_host();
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
    EXPECT_FALSE(gui.create(CLAP_WINDOW_API_X11, false));
    const clap_window_t parent = x11(5);
    EXPECT_FALSE(gui.set_parent(&parent));
    EXPECT_TRUE(log.calls.empty());
}

}  // namespace
}  // namespace fw
