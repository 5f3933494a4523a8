// The one symbol korvel.clap exports.
#include "framework/clap_entry.h"
#include "korvel/descriptor.h"
#include "korvel/korvel_plugin.h"

namespace korvel {
namespace {

// Each call makes a fresh instance; kExport below hands this factory to the framework's entry.
std::unique_ptr<fw::Plugin> create_plugin() {
    return std::make_unique<KorvelPlugin>();
}

const fw::PluginExport kExport{&plugin_descriptor, &audio_configurations, &create_plugin};

}  // namespace
}  // namespace korvel

// The entry table comes from kExport, so the descriptor, configurations and factory all come from
// the three functions it names.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = fw::ClapEntry<korvel::kExport>::entry;
