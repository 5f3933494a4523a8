#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "clap_host/main_loop.h"
#include "clap_host/parent_window.h"
#include "commands.h"
#include "session.h"

namespace {

// Embeds the editor the way a host does it: api check, create, scale, size, parent, show.
bool open_editor(korvel_host::Instance& instance, korvel_host::ParentWindow& parent) {
    const clap_plugin_gui_t* gui = instance.gui();
    const clap_plugin_t* plugin = instance.plugin();
    const char* api = korvel_host::ParentWindow::api();
    if (gui == nullptr || !gui->is_api_supported(plugin, api, false)) {
        std::fprintf(stderr, "korvel-host: the plug-in has no embeddable %s editor\n", api);
        return false;
    }
    if (!gui->create(plugin, api, false)) {
        std::fprintf(stderr, "korvel-host: the editor could not be created\n");
        return false;
    }
    gui->set_scale(plugin, parent.scale());
    uint32_t width = 0;
    uint32_t height = 0;
    if (gui->get_size(plugin, &width, &height) && width > 0 && height > 0) {
        parent.resize(width, height);
    }
    const clap_window_t window = parent.clap_window();
    if (!gui->set_parent(plugin, &window) || !gui->show(plugin)) {
        std::fprintf(stderr, "korvel-host: the editor could not be embedded\n");
        gui->destroy(plugin);
        return false;
    }
    std::printf("editor open at %u x %u\n", parent.width(), parent.height());
    return true;
}

}  // namespace

int edit_command(int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        std::fprintf(stderr, "usage: korvel-host edit PLUGIN [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 2 ? std::atof(argv[1]) : 10.0;
    auto parent = korvel_host::ParentWindow::open(640, 480);
    if (!parent) {
        std::fprintf(stderr, "korvel-host: %s\n", parent.error());
        return 1;
    }
    korvel_host::MainLoop loop;
    Session session;
    if (!open_session(argv[0], session, {.loop = &loop, .parent = parent.value().get()})) return 1;
    korvel_host::Instance& instance = *session.instance;
    if (!instance.activate(48000, 1, 512)) {
        std::fprintf(stderr, "korvel-host: activation at 48000 Hz refused\n");
        return 1;
    }
    if (!open_editor(instance, *parent.value())) return 1;

    korvel_host::ParentWindow& window = *parent.value();
    window.attach(loop);
    loop.add_idle([&] {
        instance.pump();
        const auto [width, height] = instance.host().take_resize_request();
        if (width != 0) window.resize(width, height);
    });
    loop.run_for(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));

    instance.gui()->hide(instance.plugin());
    instance.gui()->destroy(instance.plugin());
    window.detach(loop);
    for (const std::string& v : instance.host().violations()) {
        std::fprintf(stderr, "korvel-host: plug-in fault: %s\n", v.c_str());
    }
    return instance.host().violations().empty() ? 0 : 1;
}
