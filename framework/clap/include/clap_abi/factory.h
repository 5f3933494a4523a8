/*
 * Declares the plug-in factory table. A host counts the plug-ins, reads each descriptor by index,
 * and creates an instance from an id string plus its own host table.
 */
#pragma once

#include "clap_abi/host.h"
#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

static const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

typedef struct clap_plugin_factory {
    uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(
        const struct clap_plugin_factory* factory, uint32_t index);
    // Exact id match only; the plug-in only stores `host` here.
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                  const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;
// Three function pointers, 8 bytes each, with no padding.
CLAP_ABI_SIZE(clap_plugin_factory_t, 24, 8);
CLAP_ABI_OFFSET(clap_plugin_factory_t, get_plugin_count, 0);
CLAP_ABI_OFFSET(clap_plugin_factory_t, get_plugin_descriptor, 8);
CLAP_ABI_OFFSET(clap_plugin_factory_t, create_plugin, 16);

CLAP_ABI_END
