/*
 * Declares the version triple the entry carries and the version built against, with a
 * compatibility test that looks only at the major number.
 */
#pragma once

#include "clap_abi/abi.h"

CLAP_ABI_BEGIN

typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;
CLAP_ABI_SIZE(clap_version_t, 12, 4);
CLAP_ABI_OFFSET(clap_version_t, major, 0);
CLAP_ABI_OFFSET(clap_version_t, minor, 4);
CLAP_ABI_OFFSET(clap_version_t, revision, 8);

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 2
#define CLAP_VERSION_INIT \
    { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION }

static const clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;

// Major 0 was the pre-release generation; every stable minor and revision is compatible.
static inline bool clap_version_is_compatible(clap_version_t v) {
    // So {0, 99, 99} fails, while {1, 0, 0} and {2, 0, 0} pass.
    return v.major >= 1;
}

CLAP_ABI_END
