/*
 * Checks the ABI headers from C++ against a C translation unit and against fixed values. It covers
 * four struct sizes, the version constants and compatibility rule, flag and enum values, every
 * extension id string, and how the window union overlays its handle fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "clap_abi/clap.h"

// The layout checks in the headers are only live on LP64 and LLP64; make sure they ran here, and
// that the data model the headers detected is the compiler's.
static_assert(CLAP_ABI_LP64 + CLAP_ABI_LLP64 == 1);
static_assert(sizeof(void*) == 8);
// long is 8 bytes only on LP64; on LLP64 it stays 4, and the window test below depends on that
// width.
static_assert(sizeof(long) == (CLAP_ABI_LP64 ? 8 : 4));

// Defined in clap_abi_c.c, which is built as C; extern "C" lets these names link without C++
// mangling.
extern "C" size_t clap_abi_c_sizes(void);
extern "C" bool clap_abi_c_version_ok(void);

TEST(ClapAbi, CAndCxxAgreeOnLayouts) {
    // One sum of four sizes, computed separately in each language, has to agree.
    EXPECT_EQ(clap_abi_c_sizes(), sizeof(clap_plugin_t) + sizeof(clap_host_t) +
                                      sizeof(clap_param_info_t) + sizeof(clap_window_t));
    EXPECT_TRUE(clap_abi_c_version_ok());
}

TEST(ClapAbi, VersionCompatibilityDependsOnMajorOnly) {
    EXPECT_EQ(CLAP_VERSION.major, 1u);
    EXPECT_EQ(CLAP_VERSION.minor, 2u);
    EXPECT_EQ(CLAP_VERSION.revision, 2u);
    // Minor and revision play no part: 0.99.99 fails on its major, while 2.0.0 passes because only
    // major >= 1 is checked.
    EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 99, 99}));
    EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 0, 0}));
    EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 2, 10}));
    EXPECT_TRUE(clap_version_is_compatible(clap_version_t{2, 0, 0}));
}

TEST(ClapAbi, ConstantsCarryTheirAbiValues) {
    // Each macro or enum is compared with a literal number, so a changed value fails here even
    // though the headers still compile.
    EXPECT_EQ(CLAP_INVALID_ID, 0xFFFFFFFFu);
    EXPECT_EQ(CLAP_BEATTIME_FACTOR, INT64_C(2147483648));
    EXPECT_EQ(CLAP_SECTIME_FACTOR, INT64_C(2147483648));
    EXPECT_EQ(CLAP_PARAM_IS_ENUM, 0x10000);
    EXPECT_EQ(CLAP_PARAM_REQUIRES_PROCESS, 0x8000);
    EXPECT_EQ(CLAP_PARAM_IS_MODULATABLE, 0x400);
    EXPECT_EQ(CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL, 0x80);
    EXPECT_EQ(CLAP_EVENT_MIDI2, 12);
    EXPECT_EQ(CLAP_PROCESS_SLEEP, 4);
    EXPECT_EQ(CLAP_LOG_PLUGIN_MISBEHAVING, 6);
    EXPECT_EQ(CLAP_AUDIO_PORTS_RESCAN_LIST, 32);
    EXPECT_EQ(CLAP_POSIX_FD_ERROR, 4);
    EXPECT_EQ(CLAP_REMOTE_CONTROLS_COUNT, 8);
}

TEST(ClapAbi, IdStringsMatchTheStandard) {
    struct Case {
        const char* got;
        const char* want;
    };
    const Case cases[] = {
        {CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"},
        {CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, "clap.audio-ports-config"},
        {CLAP_EXT_AUDIO_PORTS_CONFIG_INFO, "clap.audio-ports-config-info/1"},
        {CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT, "clap.audio-ports-config-info/draft-0"},
        {CLAP_EXT_PARAMS, "clap.params"},
        {CLAP_EXT_STATE, "clap.state"},
        {CLAP_EXT_LATENCY, "clap.latency"},
        {CLAP_EXT_TAIL, "clap.tail"},
        {CLAP_EXT_RENDER, "clap.render"},
        {CLAP_EXT_REMOTE_CONTROLS, "clap.remote-controls/2"},
        {CLAP_EXT_REMOTE_CONTROLS_COMPAT, "clap.remote-controls.draft/2"},
        {CLAP_EXT_GUI, "clap.gui"},
        {CLAP_EXT_THREAD_CHECK, "clap.thread-check"},
        {CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"},
        {CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support"},
        {CLAP_EXT_LOG, "clap.log"},
        {CLAP_PORT_MONO, "mono"},
        {CLAP_PORT_STEREO, "stereo"},
        {CLAP_WINDOW_API_X11, "x11"},
        {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "audio-effect"},
        {CLAP_PLUGIN_FEATURE_DEESSER, "de-esser"},
        {CLAP_ENTRY_SYMBOL, "clap_entry"},
    };
    // EXPECT_STREQ compares contents, so each constant must match exactly, including suffixes such
    // as /2 and draft-0.
    for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(ClapAbi, WindowUnionSharesTheHandleSlot) {
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    // An X11 id is as wide as long: 64 bits on LP64, 32 on LLP64.
    window.x11 = static_cast<clap_xwnd>(0x1234567890ull);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(window.ptr), std::uintptr_t(window.x11));
    // On LLP64, storing 0x1234567890 in a 32-bit long keeps only 0x34567890; on LP64 the whole
    // value survives, and ptr reads back the same slot.
    EXPECT_EQ(std::uintptr_t(window.x11), CLAP_ABI_LP64 ? 0x1234567890ull : 0x34567890ull);
    // A window handle is as wide as a pointer everywhere.
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = reinterpret_cast<clap_hwnd>(std::uintptr_t{0x123456789abcull});
    // win32 holds a pointer-wide handle, so the full 48-bit value comes back through ptr.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(window.ptr), 0x123456789abcull);
}
