#pragma once

#include "clap_abi/abi.h"

CLAP_ABI_BEGIN

// Reads may be short: > 0 bytes read, 0 end of stream, -1 error.
typedef struct clap_istream {
    void* ctx;
    int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;
CLAP_ABI_SIZE(clap_istream_t, 16, 8);
CLAP_ABI_OFFSET(clap_istream_t, ctx, 0);
CLAP_ABI_OFFSET(clap_istream_t, read, 8);

// Writes may be short: >= 0 bytes written, -1 error.
typedef struct clap_ostream {
    void* ctx;
    int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;
CLAP_ABI_SIZE(clap_ostream_t, 16, 8);
CLAP_ABI_OFFSET(clap_ostream_t, ctx, 0);
CLAP_ABI_OFFSET(clap_ostream_t, write, 8);

CLAP_ABI_END
