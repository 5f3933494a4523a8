/*
 * Declares the file-descriptor extension pair. The plug-in registers descriptors with the host,
 * changes their watched flags or removes them. The host then calls on_fd with the flags that are
 * ready.
 */
#pragma once

#include "clap_abi/plugin.h"

CLAP_ABI_BEGIN

static const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

typedef uint32_t clap_posix_fd_flags_t;
// READ, WRITE and ERROR are separate bits, so one on_fd call or one register_fd call can carry
// several at once.
enum {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};

// Level-triggered: a ready fd keeps firing until its flags are changed.
typedef struct clap_plugin_posix_fd_support {
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;
CLAP_ABI_SIZE(clap_plugin_posix_fd_support_t, 8, 8);
CLAP_ABI_OFFSET(clap_plugin_posix_fd_support_t, on_fd, 0);

typedef struct clap_host_posix_fd_support {
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;
CLAP_ABI_SIZE(clap_host_posix_fd_support_t, 24, 8);
CLAP_ABI_OFFSET(clap_host_posix_fd_support_t, register_fd, 0);
CLAP_ABI_OFFSET(clap_host_posix_fd_support_t, modify_fd, 8);
CLAP_ABI_OFFSET(clap_host_posix_fd_support_t, unregister_fd, 16);

CLAP_ABI_END
