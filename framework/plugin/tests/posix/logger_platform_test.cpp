#include "framework/logger.h"

#include "test_env.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// There is no debugger output on POSIX: "windbg" is standard error.
TEST(LogSinkPosix, WinDbgIsStandardError) {
    for (const char* dest : {"windbg", "WinDbg"}) {
        test::set_env("KORVEL_LOG", dest);
        const LogSink sink = log_sink_from_environment();
        EXPECT_EQ(sink.file, stderr) << dest;
        EXPECT_FALSE(sink.debugger) << dest;
    }
    test::unset_env("KORVEL_LOG");
}

}  // namespace
}  // namespace fw
