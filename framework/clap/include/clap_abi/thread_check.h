/*
 * Declares the host's thread-check extension: two queries telling the plug-in whether the calling
 * thread is the host's main thread or its audio thread.
 */
#pragma once

#include "clap_abi/host.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

typedef struct clap_host_thread_check {
    bool(CLAP_ABI* is_main_thread)(const clap_host_t* host);
    bool(CLAP_ABI* is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;
CLAP_ABI_SIZE(clap_host_thread_check_t, 16, 8);
CLAP_ABI_OFFSET(clap_host_thread_check_t, is_main_thread, 0);
CLAP_ABI_OFFSET(clap_host_thread_check_t, is_audio_thread, 8);

CLAP_ABI_END
