/*
 * Declares the audio-ports-config extensions. A plug-in lists whole port layouts, each named by a
 * clap_id, through count and get, and the host picks one with select. The config-info table
 * reports the current config id and gives per-port details of any config in the
 * clap_audio_port_info_t form from audio_ports.h. The host side has only a rescan callback. The
 * info extension answers to two id strings, a numbered one and a compatibility one.
 */
#pragma once

#include "clap_abi/audio_ports.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
static const char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO[] = "clap.audio-ports-config-info/1";
static const char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT[] =
    "clap.audio-ports-config-info/draft-0";

typedef struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;
/* Each bool takes one byte but is followed by padding. has_main_input at 268 pushes the next count
   to 272, and has_main_output at 288 pushes its count to 292, so the struct ends at 304. */
CLAP_ABI_SIZE(clap_audio_ports_config_t, 304, 8);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, id, 0);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, name, 4);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, input_port_count, 260);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, output_port_count, 264);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, has_main_input, 268);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, main_input_channel_count, 272);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, main_input_port_type, 280);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, has_main_output, 288);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, main_output_channel_count, 292);
CLAP_ABI_OFFSET(clap_audio_ports_config_t, main_output_port_type, 296);

typedef struct clap_plugin_audio_ports_config {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index,
                        clap_audio_ports_config_t* config);
    bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;
CLAP_ABI_SIZE(clap_plugin_audio_ports_config_t, 24, 8);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_config_t, count, 0);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_config_t, get, 8);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_config_t, select, 16);

typedef struct clap_plugin_audio_ports_config_info {
    clap_id(CLAP_ABI* current_config)(const clap_plugin_t* plugin);
    /* get takes a config id and a port index, not the current selection, so any listed layout can
       be inspected without selecting it. */
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_id config_id, uint32_t port_index,
                        bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_config_info_t;
CLAP_ABI_SIZE(clap_plugin_audio_ports_config_info_t, 16, 8);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_config_info_t, current_config, 0);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_config_info_t, get, 8);

typedef struct clap_host_audio_ports_config {
    void(CLAP_ABI* rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;
CLAP_ABI_SIZE(clap_host_audio_ports_config_t, 8, 8);
CLAP_ABI_OFFSET(clap_host_audio_ports_config_t, rescan, 0);

CLAP_ABI_END
