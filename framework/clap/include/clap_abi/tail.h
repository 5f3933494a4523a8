/*
 * Declares the tail extension: the host reads the tail length with get, and the plug-in calls
 * changed.
 */
#pragma once

#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_TAIL[] = "clap.tail";

// A tail of INT32_MAX samples or more is infinite.
typedef struct clap_plugin_tail {
    // The return is uint32_t, so every value from INT32_MAX up counts as infinite.
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;
CLAP_ABI_SIZE(clap_plugin_tail_t, 8, 8);
CLAP_ABI_OFFSET(clap_plugin_tail_t, get, 0);

typedef struct clap_host_tail {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_tail_t;
CLAP_ABI_SIZE(clap_host_tail_t, 8, 8);
CLAP_ABI_OFFSET(clap_host_tail_t, changed, 0);

CLAP_ABI_END
