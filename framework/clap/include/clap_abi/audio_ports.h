/*
 * Declares the audio-ports extension as C structs and function tables. A plug-in reports its ports
 * through count, which gives the number for each direction, and through get, which fills one
 * clap_audio_port_info_t per index. The host's table lets the plug-in ask which rescan flags it
 * supports before calling rescan with them. Each struct is followed by size, alignment and offset
 * checks, which fail the build on LP64 or LLP64 targets if the layout drifts.
 */
#pragma once

#include "clap_abi/id.h"
#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
static const char CLAP_PORT_MONO[] = "mono";
static const char CLAP_PORT_STEREO[] = "stereo";

// Port flags are single bits, combined with bitwise or in the flags field.
enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;  // static string or NULL
    clap_id in_place_pair;  // CLAP_INVALID_ID when buffers may not be shared
} clap_audio_port_info_t;
// 288 comes from the 4-byte id, the 256-byte name and two 4-byte counts ending at 268, then 4
// bytes of padding so the pointer sits at 272, then the trailing 4-byte id padded up to a multiple
// of 8.
CLAP_ABI_SIZE(clap_audio_port_info_t, 288, 8);
CLAP_ABI_OFFSET(clap_audio_port_info_t, id, 0);
CLAP_ABI_OFFSET(clap_audio_port_info_t, name, 4);
CLAP_ABI_OFFSET(clap_audio_port_info_t, flags, 260);
CLAP_ABI_OFFSET(clap_audio_port_info_t, channel_count, 264);
CLAP_ABI_OFFSET(clap_audio_port_info_t, port_type, 272);
CLAP_ABI_OFFSET(clap_audio_port_info_t, in_place_pair, 280);

typedef struct clap_plugin_audio_ports {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                        clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;
CLAP_ABI_SIZE(clap_plugin_audio_ports_t, 16, 8);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_t, count, 0);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_t, get, 8);

// Rescan flags are bits too, so one rescan call can carry several of them.
enum {
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports {
    bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
    void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;
CLAP_ABI_SIZE(clap_host_audio_ports_t, 16, 8);
CLAP_ABI_OFFSET(clap_host_audio_ports_t, is_rescan_flag_supported, 0);
CLAP_ABI_OFFSET(clap_host_audio_ports_t, rescan, 8);

CLAP_ABI_END
