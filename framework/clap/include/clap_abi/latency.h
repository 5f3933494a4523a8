#pragma once

#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_LATENCY[] = "clap.latency";

typedef struct clap_plugin_latency {
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;
CLAP_ABI_SIZE(clap_plugin_latency_t, 8, 8);
CLAP_ABI_OFFSET(clap_plugin_latency_t, get, 0);

// Only from inside plugin->activate; an active plug-in asks for a restart instead.
typedef struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_latency_t;
CLAP_ABI_SIZE(clap_host_latency_t, 8, 8);
CLAP_ABI_OFFSET(clap_host_latency_t, changed, 0);

CLAP_ABI_END
