#include "framework/logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fw {
namespace {

// "HH:MM:SS " followed by exactly `rest`.
bool is_log_line(std::string_view line, std::string_view rest) {
    if (line.size() < 9) return false;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    return line[2] == ':' && line[5] == ':' && line[8] == ' ' && line.substr(9) == rest;
}

TEST(LogLine, FormatsTimeLevelAndMessage) {
    char line[256];
    format_log_line(line, sizeof line, LogLevel::Info, "hello", false);
    EXPECT_TRUE(is_log_line(line, "[INFO] hello\n")) << line;
    format_log_line(line, sizeof line, LogLevel::Warn, "w", false);
    EXPECT_TRUE(is_log_line(line, "[WARN] w\n")) << line;
    format_log_line(line, sizeof line, LogLevel::Error, "e", true);
    EXPECT_TRUE(is_log_line(line, "[\x1b[31mERROR\x1b[0m] e\n")) << line;
    format_log_line(line, sizeof line, LogLevel::Info, "i", true);
    EXPECT_TRUE(is_log_line(line, "[\x1b[34mINFO\x1b[0m] i\n")) << line;
    format_log_line(line, sizeof line, LogLevel::Warn, "y", true);
    EXPECT_TRUE(is_log_line(line, "[\x1b[33mWARN\x1b[0m] y\n")) << line;
}

// Sets the variables for one case and clears the others it reads.
void environment(const char* force, const char* no_colour, const char* clicolor, const char* term) {
    const auto set = [](const char* name, const char* v) {
        if (v)
            setenv(name, v, 1);
        else
            unsetenv(name);
    };
    set("CLICOLOR_FORCE", force);
    set("NO_COLOR", no_colour);
    set("CLICOLOR", clicolor);
    set("TERM", term);
}

TEST(LogSink, ColourRulesAndDestination) {
    unsetenv("KORVEL_LOG");
    struct Case {
        const char* force;
        const char* no_colour;
        const char* clicolor;
        bool colour;  // standard error is not a terminal under the test runner
    };
    for (const Case& c :
         {Case{"1", "1", "0", true}, Case{"0", nullptr, nullptr, false},
          Case{nullptr, nullptr, nullptr, false}, Case{nullptr, "1", nullptr, false}}) {
        environment(c.force, c.no_colour, c.clicolor, "xterm");
        const LogSink sink = log_sink_from_environment();
        EXPECT_EQ(sink.file, stderr);
        EXPECT_EQ(sink.colour, c.colour) << (c.force ? c.force : "unset");
    }
    environment(nullptr, nullptr, nullptr, nullptr);
    for (const char* dest : {"", "stderr", "STDERR", "WinDbg"}) {
        setenv("KORVEL_LOG", dest, 1);
        EXPECT_EQ(log_sink_from_environment().file, stderr) << dest;
    }
    const std::string path = ::testing::TempDir() + "korvel_log_test.txt";
    std::remove(path.c_str());
    setenv("KORVEL_LOG", path.c_str(), 1);
    setenv("CLICOLOR_FORCE", "1", 1);
    LogSink file = log_sink_from_environment();
    ASSERT_NE(file.file, stderr);
    EXPECT_FALSE(file.colour);  // colour is for standard error only
    std::fclose(file.file);
    setenv("KORVEL_LOG", "/nonexistent-dir/x/log.txt", 1);
    EXPECT_EQ(log_sink_from_environment().file, stderr);
    unsetenv("KORVEL_LOG");
    unsetenv("CLICOLOR_FORCE");
}

TEST(Logger, InstallsOnceAndWritesInfoToTheFile) {
    const std::string path = ::testing::TempDir() + "korvel_logger_test.txt";
    std::remove(path.c_str());
    setenv("KORVEL_LOG", path.c_str(), 1);
    EXPECT_TRUE(install_logger());
    EXPECT_FALSE(install_logger());
    unsetenv("KORVEL_LOG");
    log(LogLevel::Info, "first");
    log(LogLevel::Debug, "hidden");
    log(LogLevel::Error, "second");
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    char buf[512] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const std::string text(buf, n);
    const std::size_t split = text.find('\n') + 1;
    EXPECT_TRUE(is_log_line(text.substr(0, split), "[INFO] first\n")) << text;
    EXPECT_TRUE(is_log_line(text.substr(split), "[ERROR] second\n")) << text;
}

TEST(FatalError, LogsThreadMessageLocationAndStackThenAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            unsetenv("KORVEL_LOG");
            FW_INVARIANT(1 + 1 == 3, "arithmetic broke");
        },
        R"(\[ERROR\] thread '.*' failed: arithmetic broke \(.*logger_test\.cpp:[0-9]+:[0-9]+\))"
        R"(.*stack backtrace:)");
    EXPECT_DEATH(
        {
            install_fatal_handler();
            std::terminate();
        },
        "failed: terminate called");
}

}  // namespace
}  // namespace fw
