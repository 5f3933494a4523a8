/*
 * Declares the remote-controls extension. A plug-in exposes pages, counted by count and filled by
 * index through get. Each page names up to CLAP_REMOTE_CONTROLS_COUNT parameter ids under a
 * section and page name. The plug-in can tell the host the pages changed and can suggest a page by
 * its id.
 */
#pragma once

#include "clap_abi/id.h"
#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

// The bare "clap.remote-controls" is no id; answer both of these.
static const char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
static const char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

// Fixed at eight because param_ids is an array of exactly this length.
enum { CLAP_REMOTE_CONTROLS_COUNT = 8 };

typedef struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
    bool is_for_preset;
} clap_remote_controls_page_t;
// Only 4-byte ids, char arrays and a bool, so alignment is 4: 256 + 4 + 256 + 32 + 1 = 549, padded
// to 552.
CLAP_ABI_SIZE(clap_remote_controls_page_t, 552, 4);
CLAP_ABI_OFFSET(clap_remote_controls_page_t, section_name, 0);
CLAP_ABI_OFFSET(clap_remote_controls_page_t, page_id, 256);
CLAP_ABI_OFFSET(clap_remote_controls_page_t, page_name, 260);
CLAP_ABI_OFFSET(clap_remote_controls_page_t, param_ids, 516);
CLAP_ABI_OFFSET(clap_remote_controls_page_t, is_for_preset, 548);

typedef struct clap_plugin_remote_controls {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index,
                        clap_remote_controls_page_t* page);
} clap_plugin_remote_controls_t;
CLAP_ABI_SIZE(clap_plugin_remote_controls_t, 16, 8);
CLAP_ABI_OFFSET(clap_plugin_remote_controls_t, count, 0);
CLAP_ABI_OFFSET(clap_plugin_remote_controls_t, get, 8);

typedef struct clap_host_remote_controls {
    void(CLAP_ABI* changed)(const clap_host_t* host);
    void(CLAP_ABI* suggest_page)(const clap_host_t* host, clap_id page_id);
} clap_host_remote_controls_t;
CLAP_ABI_SIZE(clap_host_remote_controls_t, 16, 8);
CLAP_ABI_OFFSET(clap_host_remote_controls_t, changed, 0);
CLAP_ABI_OFFSET(clap_host_remote_controls_t, suggest_page, 8);

CLAP_ABI_END
