#include "framework/logger.h"

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>

namespace fw {
namespace {

constexpr LogLevel kMaxLevel = LogLevel::Info;

struct Logger {
    LogSink sink;
    std::mutex mutex;
};

std::atomic<Logger*> g_logger{nullptr};
std::mutex g_install_mutex;

bool set_and_not_zero(const char* name) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, "0") != 0;
}

bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

bool stderr_colour() {
    if (set_and_not_zero("CLICOLOR_FORCE")) return true;
    if (set_and_not_zero("NO_COLOR")) return false;
    const char* clicolor = std::getenv("CLICOLOR");
    if (clicolor && std::strcmp(clicolor, "0") == 0) return false;
    const char* term = std::getenv("TERM");
    return isatty(STDERR_FILENO) && term && std::strcmp(term, "dumb") != 0;
}

void write_line(Logger& logger, LogLevel level, std::string_view message) {
    char line[2048];
    format_log_line(line, sizeof line, level, message, logger.sink.colour);
    std::lock_guard lock(logger.mutex);
    std::fputs(line, logger.sink.file);
    std::fflush(logger.sink.file);
}

void on_terminate() {
    fatal_error("terminate called (uncaught exception or broken noexcept guarantee)");
}

}  // namespace

LogSink log_sink_from_environment() {
    const char* dest = std::getenv("KORVEL_LOG");
    if (!dest || !*dest || equals_ignoring_case(dest, "stderr") ||
        equals_ignoring_case(dest, "windbg")) {
        return {stderr, stderr_colour()};
    }
    if (std::FILE* file = std::fopen(dest, "a")) return {file, false};
    std::fprintf(stderr, "Could not open the log file '%s'; logging to standard error\n", dest);
    return {stderr, stderr_colour()};
}

void format_log_line(char* out, std::size_t capacity, LogLevel level, std::string_view message,
                     bool colour) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const char* name = level == LogLevel::Error   ? "ERROR"
                       : level == LogLevel::Warn  ? "WARN"
                       : level == LogLevel::Info  ? "INFO"
                       : level == LogLevel::Debug ? "DEBUG"
                                                  : "TRACE";
    const char* on = "";
    const char* off = "";
    if (colour) {
        on = level == LogLevel::Error  ? "\x1b[31m"
             : level == LogLevel::Warn ? "\x1b[33m"
                                       : "\x1b[34m";
        off = "\x1b[0m";
    }
    std::snprintf(out, capacity, "%02d:%02d:%02d [%s%s%s] %.*s\n", local.tm_hour, local.tm_min,
                  local.tm_sec, on, name, off, static_cast<int>(message.size()), message.data());
}

bool install_logger() {
    std::lock_guard lock(g_install_mutex);
    if (g_logger.load(std::memory_order_acquire)) return false;
    // Lives for the rest of the process: log calls may come from any thread until exit.
    auto* logger = new Logger{log_sink_from_environment(), {}};
    g_logger.store(logger, std::memory_order_release);
    return true;
}

bool logger_installed() {
    return g_logger.load(std::memory_order_acquire) != nullptr;
}

void log(LogLevel level, std::string_view message) {
    if (static_cast<int>(level) > static_cast<int>(kMaxLevel)) return;
    if (Logger* logger = g_logger.load(std::memory_order_acquire))
        write_line(*logger, level, message);
}

void install_fatal_handler() {
    std::set_terminate(on_terminate);
}

void fatal_error(std::string_view message, std::source_location where) {
    char thread[64] = "unnamed";
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    std::string text = "thread '";
    text += thread;
    text += "' failed: ";
    text += message;
    text += " (";
    text += where.file_name();
    text += ':';
    text += std::to_string(where.line());
    text += ':';
    text += std::to_string(where.column());
    text += ')';

    Logger* logger = g_logger.load(std::memory_order_acquire);
    LogSink sink = logger ? logger->sink : LogSink{stderr, false};
    char line[4096];
    format_log_line(line, sizeof line, LogLevel::Error, text, sink.colour);
    std::fputs(line, sink.file);
    std::fputs("stack backtrace:\n", sink.file);
    std::fflush(sink.file);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fileno(sink.file));
    std::abort();
}

}  // namespace fw
