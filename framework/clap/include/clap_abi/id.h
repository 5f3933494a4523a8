// Ids, string capacities, fixed-point time and the scalar typedefs shared by the ABI.
#pragma once

#include "clap_abi/abi.h"

CLAP_ABI_BEGIN

typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX

// Capacities include the terminating NUL.
enum {
    CLAP_NAME_SIZE = 256,
    CLAP_PATH_SIZE = 1024,
};

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
static const int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

CLAP_ABI_STATIC_ASSERT(sizeof(clap_id) == 4);
CLAP_ABI_STATIC_ASSERT(sizeof(bool) == 1);

CLAP_ABI_END
