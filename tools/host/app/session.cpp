#include "session.h"

#include <cstdio>

bool open_session(const std::string& path, Session& session,
                  const korvel_host::HostOptions& options) {
    std::string detail;
    auto library = korvel_host::PluginLibrary::open(path, &detail);
    if (!library) {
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
