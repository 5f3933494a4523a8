#pragma once

#include <vector>

#include "framework/plugin.h"

namespace korvel {

inline constexpr const char* kPluginId = "org.korvel-audio.tamsel-works.korvel";
inline constexpr const char* kPluginVersion = "0.5.0";

// A fresh copy of the descriptor's constants on every call.
fw::Descriptor plugin_descriptor();
// "Stereo" (the default), then "Mono".
std::vector<fw::AudioConfig> audio_configurations();

}  // namespace korvel
