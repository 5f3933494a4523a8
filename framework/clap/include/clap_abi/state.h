/*
 * Declares the state extension. The plug-in saves into and loads from host-provided streams, whose
 * reads and writes may be short, and calls the host's mark_dirty to flag a change.
 */
#pragma once

#include "clap_abi/plugin.h"
#include "clap_abi/stream.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_STATE[] = "clap.state";

typedef struct clap_plugin_state {
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;
CLAP_ABI_SIZE(clap_plugin_state_t, 16, 8);
CLAP_ABI_OFFSET(clap_plugin_state_t, save, 0);
CLAP_ABI_OFFSET(clap_plugin_state_t, load, 8);

typedef struct clap_host_state {
    void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;
CLAP_ABI_SIZE(clap_host_state_t, 8, 8);
CLAP_ABI_OFFSET(clap_host_state_t, mark_dirty, 0);

CLAP_ABI_END
