#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "clap_host/instance.h"
#include "clap_host/library.h"

// The library and one instance of its first plug-in, as most subcommands need them.
struct Session {
    std::unique_ptr<korvel_host::PluginLibrary> library;
    std::unique_ptr<korvel_host::Instance> instance;
};

// Prints the reason to standard error and returns false when loading fails.
bool open_session(const std::string& path, Session& session,
                  const korvel_host::HostOptions& options = {});

// Selects the configuration whose main ports carry `channels`, when the plug-in offers
// configurations; then checks the main ports themselves. The instance must be inactive.
bool select_channels(korvel_host::Instance& instance, uint32_t channels);
