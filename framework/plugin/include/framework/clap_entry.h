#pragma once

#include "clap_abi/clap.h"
#include "framework/plugin.h"

namespace fw {

// The entry's calls: init installs the logger (unless one exists) and then the fatal-error
// handler, and may be repeated; deinit does nothing; only the plug-in factory is offered.
bool entry_init(const char* plugin_path) noexcept;
void entry_deinit() noexcept;
const void* entry_get_factory(const char* factory_id, const PluginExport& plugin) noexcept;

// The record a module exports as `clap_entry`, for one plug-in:
//   extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = fw::ClapEntry<kExport>::entry;
template <const PluginExport& Export>
struct ClapEntry {
    static bool init(const char* path) noexcept { return entry_init(path); }
    static void deinit() noexcept { entry_deinit(); }
    static const void* get_factory(const char* id) noexcept {
        return entry_get_factory(id, Export);
    }
    static constexpr clap_plugin_entry_t entry{CLAP_VERSION_INIT, &init, &deinit, &get_factory};
};

}  // namespace fw
