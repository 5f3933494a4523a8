#include "korvel/descriptor.h"

namespace korvel {

fw::Descriptor plugin_descriptor() {
    return {.id = kPluginId,
            .name = "Korvel",
            .vendor = "Tamsel Works",
            .url = "",
            .manual_url = std::nullopt,
            .support_url = std::nullopt,
            .version = kPluginVersion,
            .description = "Dynamic resonance attenuation with explicit tone protection",
            .features = {"audio-effect", "compressor", "stereo", "mono"}};
}

std::vector<fw::AudioConfig> audio_configurations() {
    // No names of our own: the framework calls them "Stereo" and "Mono".
    return {{.main_input_channels = 2, .main_output_channels = 2},
            {.main_input_channels = 1, .main_output_channels = 1}};
}

}  // namespace korvel
