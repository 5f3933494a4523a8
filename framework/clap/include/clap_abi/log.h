/*
 * Declares the host's logging extension: one callback taking a severity and a message.
 */
#pragma once

#include "clap_abi/host.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_LOG[] = "clap.log";

/* Severity is a fixed int32_t rather than the enum type, so its width is the same in C and C++. */
typedef int32_t clap_log_severity;
enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

typedef struct clap_host_log {
    void(CLAP_ABI* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;
CLAP_ABI_SIZE(clap_host_log_t, 8, 8);
CLAP_ABI_OFFSET(clap_host_log_t, log, 0);

CLAP_ABI_END
