#pragma once

#include "clap_abi/version.h"

CLAP_ABI_BEGIN

// The one data object a .clap exports, under the symbol name `clap_entry`.
typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)(void);
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;
CLAP_ABI_SIZE(clap_plugin_entry_t, 40, 8);
CLAP_ABI_OFFSET(clap_plugin_entry_t, clap_version, 0);
CLAP_ABI_OFFSET(clap_plugin_entry_t, init, 16);
CLAP_ABI_OFFSET(clap_plugin_entry_t, deinit, 24);
CLAP_ABI_OFFSET(clap_plugin_entry_t, get_factory, 32);

#define CLAP_ENTRY_SYMBOL "clap_entry"

CLAP_ABI_END
