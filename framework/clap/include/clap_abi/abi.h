// Calling convention, export attribute and the layout checks every declaration carries.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#define CLAP_ABI __cdecl
#if defined(__GNUC__)
#define CLAP_EXPORT __attribute__((dllexport))
#else
#define CLAP_EXPORT __declspec(dllexport)
#endif
#else
#define CLAP_ABI
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define CLAP_ABI_BEGIN extern "C" {
#define CLAP_ABI_END }
#define CLAP_ABI_STATIC_ASSERT(cond) static_assert(cond, #cond)
#define CLAP_ABI_ALIGNOF(type) alignof(type)
#else
#define CLAP_ABI_BEGIN
#define CLAP_ABI_END
#define CLAP_ABI_STATIC_ASSERT(cond) _Static_assert(cond, #cond)
#define CLAP_ABI_ALIGNOF(type) _Alignof(type)
#endif

// The offsets below hold on 64-bit targets, LP64 (Linux, macOS) and LLP64 (Windows, where long
// stays 32 bits); elsewhere they are not checked.
#if defined(__LP64__) || defined(_LP64)
#define CLAP_ABI_LP64 1
#define CLAP_ABI_LLP64 0
#elif defined(_WIN64)
#define CLAP_ABI_LP64 0
#define CLAP_ABI_LLP64 1
#else
#define CLAP_ABI_LP64 0
#define CLAP_ABI_LLP64 0
#endif

#if CLAP_ABI_LP64 || CLAP_ABI_LLP64
#define CLAP_ABI_SIZE(type, size, align) \
    CLAP_ABI_STATIC_ASSERT(sizeof(type) == (size) && CLAP_ABI_ALIGNOF(type) == (align))
#define CLAP_ABI_OFFSET(type, field, offset) \
    CLAP_ABI_STATIC_ASSERT(offsetof(type, field) == (offset))
#else
#define CLAP_ABI_SIZE(type, size, align)
#define CLAP_ABI_OFFSET(type, field, offset)
#endif
