/*
 * Loads a plug-in library, creates one instance of its first plug-in, and fits the instance's main
 * audio ports to a channel count. Each failure in open_session prints its reason with the path and
 * returns false, and the session may be left partly filled.
 */
#include "session.h"

#include <algorithm>
#include <cstdio>
#include <vector>

bool open_session(const std::string& path, Session& session,
                  const korvel_host::HostOptions& options) {
    std::string detail;
    auto library = korvel_host::PluginLibrary::open(path, &detail);
    if (!library) {
        // When the library gives detail, it follows the error after a colon.
        std::fprintf(stderr, "korvel-host: %s: %s%s%s\n", path.c_str(), library.error(),
                     detail.empty() ? "" : ": ", detail.c_str());
        return false;
    }
    session.library = std::move(library.value());
    session.library->keep_mapped();
    const clap_plugin_descriptor_t* descriptor = session.library->descriptor(0);
    if (descriptor == nullptr || descriptor->id == nullptr) {
        std::fprintf(stderr, "korvel-host: %s: the library offers no plug-in\n", path.c_str());
        return false;
    }
    auto instance = korvel_host::Instance::create(*session.library, descriptor->id, options);
    if (!instance) {
        std::fprintf(stderr, "korvel-host: %s: %s\n", path.c_str(), instance.error());
        return false;
    }
    session.instance = std::move(instance.value());
    return true;
}

bool select_channels(korvel_host::Instance& instance, uint32_t channels) {
    const std::vector<clap_audio_ports_config_t> configs = instance.configs();
    // A plug-in that offers no configurations is judged on its current ports alone.
    if (!configs.empty()) {
        auto fits = [&](const clap_audio_ports_config_t& c) {
            // Main input and main output must both carry exactly the count, so a stereo file needs
            // a 2-in, 2-out configuration. The first match in the plug-in's order is selected.
            return c.has_main_input && c.main_input_channel_count == channels &&
                   c.has_main_output && c.main_output_channel_count == channels;
        };
        const auto it = std::find_if(configs.begin(), configs.end(), fits);
        if (it == configs.end() || !instance.select_config(it->id)) return false;
    }
    const auto inputs = instance.ports(true);
    const auto outputs = instance.ports(false);
    // Even after a selection, the first input and first output port must each carry the count.
    return !inputs.empty() && !outputs.empty() && inputs[0].channel_count == channels &&
           outputs[0].channel_count == channels;
}
