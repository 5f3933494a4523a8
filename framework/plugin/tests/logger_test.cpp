/*
 * Tests the logging layer: the line formatter, the choice of sink and colour from environment
 * variables, opening a log file by a UTF-8 path, one-time installation with level filtering, and
 * the fatal paths that log and abort. Environment variables are process-wide, so each test sets
 * what it reads and unsets it afterwards.
 */
#include "framework/logger.h"

#include "death_regex.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fw {
namespace {

// "HH:MM:SS " followed by exactly `rest`.
bool is_log_line(std::string_view line, std::string_view rest) {
    // Fewer than nine characters cannot hold the time prefix, and substr(9) would throw on them.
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
    // With colour on, only the level name is wrapped in terminal escape codes; the brackets stay
    // outside them.
    format_log_line(line, sizeof line, LogLevel::Error, "e", true);
    EXPECT_TRUE(is_log_line(line, "[\x1b[31mERROR\x1b[0m] e\n")) << line;
    format_log_line(line, sizeof line, LogLevel::Info, "i", true);
    EXPECT_TRUE(is_log_line(line, "[\x1b[34mINFO\x1b[0m] i\n")) << line;
    format_log_line(line, sizeof line, LogLevel::Warn, "y", true);
    EXPECT_TRUE(is_log_line(line, "[\x1b[33mWARN\x1b[0m] y\n")) << line;
}

// Sets the variables for one case and clears the others it reads.
void environment(const char* force, const char* no_colour, const char* clicolor, const char* term) {
    // A null value unsets the variable so a value left by an earlier case cannot decide this one.
    const auto set = [](const char* name, const char* v) {
        if (v)
            test::set_env(name, v);
        else
            test::unset_env(name);
    };
    set("CLICOLOR_FORCE", force);
    set("NO_COLOR", no_colour);
    set("CLICOLOR", clicolor);
    set("TERM", term);
}

TEST(LogSink, ColourRulesAndDestination) {
    test::unset_env("KORVEL_LOG");
    struct Case {
        const char* force;
        const char* no_colour;
        const char* clicolor;
        bool colour;  // standard error is not a terminal under the test runner
    };
    // CLICOLOR_FORCE=1 gives colour even against NO_COLOR and CLICOLOR=0; in the other cases
    // standard error, not being a terminal here, gets none.
    for (const Case& c :
         {Case{"1", "1", "0", true}, Case{"0", nullptr, nullptr, false},
          Case{nullptr, nullptr, nullptr, false}, Case{nullptr, "1", nullptr, false}}) {
        environment(c.force, c.no_colour, c.clicolor, "xterm");
        const LogSink sink = log_sink_from_environment();
        EXPECT_EQ(sink.file, stderr);
        EXPECT_EQ(sink.colour, c.colour) << (c.force ? c.force : "unset");
    }
    environment(nullptr, nullptr, nullptr, nullptr);
    // No debugger is attached to the test: the default is standard error on every platform.
    for (const char* dest : {"", "stderr", "STDERR"}) {
        test::set_env("KORVEL_LOG", dest);
        EXPECT_EQ(log_sink_from_environment().file, stderr) << dest;
    }
    const std::string path = ::testing::TempDir() + "korvel_log_test.txt";
    std::remove(path.c_str());
    test::set_env("KORVEL_LOG", path.c_str());
    // Colour is forced on to show that a file sink ignores it.
    test::set_env("CLICOLOR_FORCE", "1");
    LogSink file = log_sink_from_environment();
    ASSERT_NE(file.file, stderr);
    EXPECT_FALSE(file.colour);  // colour is for standard error only
    std::fclose(file.file);
    // A path whose directory does not exist cannot be opened, so the sink falls back to standard
    // error.
    test::set_env("KORVEL_LOG", "/nonexistent-dir/x/log.txt");
    EXPECT_EQ(log_sink_from_environment().file, stderr);
    test::unset_env("KORVEL_LOG");
    test::unset_env("CLICOLOR_FORCE");
}

// A log file named by a UTF-8 path with letters beyond ASCII is created under that name.
TEST(LogSink, OpensAFileNamedByAUtf8Path) {
    const std::u8string name = u8"korvel_l\u00f6g_\u00df_\u65e5\u672c.txt";
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove(path);
    const std::u8string utf8 = path.u8string();
    test::set_env("KORVEL_LOG", reinterpret_cast<const char*>(utf8.c_str()));
    LogSink sink = log_sink_from_environment();
    test::unset_env("KORVEL_LOG");
    ASSERT_NE(sink.file, stderr);
    std::fputs("line\n", sink.file);
    std::fclose(sink.file);
    std::string text;
    // Reading through the filesystem path checks that the file exists under the non-ASCII name.
    std::getline(std::ifstream(path), text);
    EXPECT_EQ(text, "line");
    std::filesystem::remove(path);
}

TEST(Logger, InstallsOnceAndWritesInfoToTheFile) {
    const std::string path = ::testing::TempDir() + "korvel_logger_test.txt";
    std::remove(path.c_str());
    test::set_env("KORVEL_LOG", path.c_str());
    EXPECT_TRUE(install_logger());
    EXPECT_FALSE(install_logger());
    // The variable is cleared right after install, yet the writes below still reach the file, so
    // the sink is the one chosen at install.
    test::unset_env("KORVEL_LOG");
    log(LogLevel::Info, "first");
    // The Debug message must not reach the file, which holds only the two lines checked below.
    log(LogLevel::Debug, "hidden");
    log(LogLevel::Error, "second");
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    char buf[512] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const std::string text(buf, n);
    // If no newline is found, npos plus one wraps to zero and both checks fail.
    const std::size_t split = text.find('\n') + 1;
    EXPECT_TRUE(is_log_line(text.substr(0, split), "[INFO] first\n")) << text;
    EXPECT_TRUE(is_log_line(text.substr(split), "[ERROR] second\n")) << text;
}

TEST(FatalError, LogsThreadMessageLocationAndStackThenAborts) {
    // The threadsafe style re-runs the test binary for only this death test, so state such as a
    // logger installed by an earlier test is absent in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::unset_env("KORVEL_LOG");
            FW_INVARIANT(1 + 1 == 3, "arithmetic broke");
        },
        test::contains_regex(
            R"(\[ERROR\] thread '.*' failed: arithmetic broke \(.*logger_test\.cpp:[0-9]+:[0-9]+\))"
            R"(.*stack backtrace:)"));
    // After install_fatal_handler, std::terminate must log a failed line naming terminate before
    // the process dies.
    EXPECT_DEATH(
        {
            install_fatal_handler();
            std::terminate();
        },
        test::contains_regex("failed: terminate called"));
}

}  // namespace
}  // namespace fw
