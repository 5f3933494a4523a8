/*
 * Declares timer support. The plug-in registers a timer with a period in milliseconds and receives
 * its id through the out parameter. It then gets on_timer calls carrying that id until it
 * unregisters the timer.
 */
#pragma once

#include "clap_abi/id.h"
#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

typedef struct clap_plugin_timer_support {
    void(CLAP_ABI* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;
CLAP_ABI_SIZE(clap_plugin_timer_support_t, 8, 8);
CLAP_ABI_OFFSET(clap_plugin_timer_support_t, on_timer, 0);

typedef struct clap_host_timer_support {
    bool(CLAP_ABI* register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;
CLAP_ABI_SIZE(clap_host_timer_support_t, 16, 8);
CLAP_ABI_OFFSET(clap_host_timer_support_t, register_timer, 0);
CLAP_ABI_OFFSET(clap_host_timer_support_t, unregister_timer, 8);

CLAP_ABI_END
