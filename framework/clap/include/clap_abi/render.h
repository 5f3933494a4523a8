/*
 * Declares the render extension. The host switches the plug-in between realtime and offline
 * rendering with set, and asks whether it has a hard realtime requirement.
 */
#pragma once

#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_RENDER[] = "clap.render";

typedef int32_t clap_plugin_render_mode;
enum {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

typedef struct clap_plugin_render {
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;
CLAP_ABI_SIZE(clap_plugin_render_t, 16, 8);
CLAP_ABI_OFFSET(clap_plugin_render_t, has_hard_realtime_requirement, 0);
CLAP_ABI_OFFSET(clap_plugin_render_t, set, 8);

CLAP_ABI_END
