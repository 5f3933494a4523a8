#pragma once

#include <memory>
#include <string>

#include "clap_abi/entry.h"
#include "clap_abi/factory.h"
#include "dsp/result.h"

namespace korvel_host {

// A .clap file loaded with RTLD_LOCAL | RTLD_NOW and initialised; unloading calls deinit first.
class PluginLibrary {
  public:
    // `detail` receives the loader's own message when there is one.
    static dsp::Result<std::unique_ptr<PluginLibrary>> open(const std::string& path,
                                                            std::string* detail = nullptr);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    const clap_plugin_entry_t& entry() const { return *entry_; }
    // Null when the library offers no plug-in factory.
    const clap_plugin_factory_t* factory() const { return factory_; }
    uint32_t plugin_count() const;
    const clap_plugin_descriptor_t* descriptor(uint32_t index) const;

    // Destruction then calls deinit but leaves the image mapped until the program exits, as a
    // host that is about to exit would. Unloading a library linked with a static C++ runtime
    // strands that runtime's one-off allocations, which leak checkers then report.
    void keep_mapped() { keep_mapped_ = true; }

  private:
    PluginLibrary() = default;

    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
    bool keep_mapped_ = false;
};

}  // namespace korvel_host
