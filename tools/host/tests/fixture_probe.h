#pragma once

#include "clap_abi/plugin.h"

// Test-only extension of the fixture plug-in: what it saw of the host.
#define FIXTURE_PROBE_ID "org.korvel-audio.test.probe"
#define FIXTURE_PLUGIN_ID "org.korvel-audio.test.fixture"

// The state: this signature, then gain and misbehave as two doubles. Like PNG's, the signature
// holds CR LF, LF and ^Z, which a stream in text mode would change.
#define FIXTURE_STATE_SIGNATURE "FX\r\n\x1a\n\0\0"
#define FIXTURE_STATE_SIZE 24

enum {
    FIXTURE_PARAM_GAIN = 1,
    FIXTURE_PARAM_MISBEHAVE = 2,
};

// Bits of the "misbehave" parameter.
enum {
    FIXTURE_ALLOCATE = 1,
    FIXTURE_WRITE_PAST_END = 2,
    FIXTURE_WRITE_INPUT = 4,
    FIXTURE_FALSE_CONSTANT = 8,
    FIXTURE_PROCESS_ERROR = 16,
};

typedef struct fixture_probe {
    uint32_t (*thread_faults)(const clap_plugin_t* plugin);
    uint32_t (*timer_ticks)(const clap_plugin_t* plugin);
    // Events the window sent itself on timer ticks that the host's loop delivered: a pipe
    // watched as an fd on Linux, a posted window message on Windows.
    uint32_t (*loop_events)(const clap_plugin_t* plugin);
    uint32_t (*loop_events_off_main)(const clap_plugin_t* plugin);
    // Main thread: an editor's edit of the gain, sent to the host as a gesture at the next
    // process call or flush.
    void (*edit_gain)(const clap_plugin_t* plugin, double value);
    // The first sample of the main input's first channel in the last process call.
    float (*first_input)(const clap_plugin_t* plugin);
} fixture_probe_t;
