#pragma once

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
