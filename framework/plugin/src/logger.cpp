/*
 * Routes log lines to one process-wide sink chosen from the environment: standard error, a
 * debugger, or a file opened for appending. install_logger builds the sink once and publishes it
 * through an atomic pointer that log and fatal_error read from any thread. While that pointer is
 * null, ordinary lines are dropped and fatal errors fall back to standard error. Each line is
 * formatted before the logger's mutex is taken, and only the write happens under it.
 */
#include "framework/logger.h"

#include "logger_platform.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>

namespace fw {
namespace {

// log drops any level whose enum value is above this one, before formatting or loading the logger.
constexpr LogLevel kMaxLevel = LogLevel::Info;

// The mutex keeps lines from different threads from interleaving on the shared sink.
struct Logger {
    LogSink sink;
    std::mutex mutex;
};

std::atomic<Logger*> g_logger{nullptr};
std::mutex g_install_mutex;

// True when the variable exists with any value other than exactly "0".
bool set_and_not_zero(const char* name) {
    const auto v = log_platform::environment(name);
    return v && *v != "0";
}

// Compares ASCII letters without regard to case and also requires equal length: "StdErr" matches
// "stderr", but "stderr2" does not.
bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

// CLICOLOR_FORCE wins over NO_COLOR, which wins over CLICOLOR=0; when none of these decides,
// colour follows whether standard error is a colour terminal.
bool stderr_colour() {
    if (set_and_not_zero("CLICOLOR_FORCE")) return true;
    if (set_and_not_zero("NO_COLOR")) return false;
    const auto clicolor = log_platform::environment("CLICOLOR");
    if (clicolor && *clicolor == "0") return false;
    return log_platform::colour_terminal(stderr);
}

LogSink standard_error() {
    return {stderr, stderr_colour()};
}

LogSink debugger_output() {
    return {nullptr, false, true};
}

void write_text(const LogSink& sink, const char* text) {
    if (sink.debugger) {
        log_platform::write_to_debugger(text);
        return;
    }
    std::fputs(text, sink.file);
    // Flushed after every line, so text already logged has reached the file or screen before a
    // later abort.
    std::fflush(sink.file);
}

void write_line(Logger& logger, LogLevel level, std::string_view message) {
    char line[2048];
    // Formatting happens before the lock, so only the write is serialized; a line longer than the
    // buffer is cut short by snprintf.
    format_log_line(line, sizeof line, level, message, logger.sink.colour);
    std::lock_guard lock(logger.mutex);
    write_text(logger.sink, line);
}

void on_terminate() {
    fatal_error("terminate called (uncaught exception or broken noexcept guarantee)");
}

}  // namespace

LogSink log_sink_from_environment() {
    const auto dest = log_platform::environment("KORVEL_LOG");
    const bool debugger = log_platform::has_debugger_output();
    // With no destination given, an attached debugger is preferred, but only where the platform
    // has debugger output.
    if (!dest || dest->empty()) {
        return debugger && log_platform::debugger_attached() ? debugger_output() : standard_error();
    }
    if (equals_ignoring_case(dest->c_str(), "stderr")) return standard_error();
    if (equals_ignoring_case(dest->c_str(), "windbg"))
        return debugger ? debugger_output() : standard_error();
    // Any other value is taken as a file path; file output never carries colour escapes.
    if (std::FILE* file = log_platform::open_for_append(*dest)) return {file, false};
    std::fprintf(stderr, "Could not open the log file '%s'; logging to standard error\n",
                 dest->c_str());
    return standard_error();
}

void format_log_line(char* out, std::size_t capacity, LogLevel level, std::string_view message,
                     bool colour) {
    const std::tm local = log_platform::local_time(std::time(nullptr));
    const char* name = level == LogLevel::Error   ? "ERROR"
                       : level == LogLevel::Warn  ? "WARN"
                       : level == LogLevel::Info  ? "INFO"
                       : level == LogLevel::Debug ? "DEBUG"
                                                  : "TRACE";
    const char* on = "";
    const char* off = "";
    if (colour) {
        // Red for errors, yellow for warnings, blue for every other level.
        on = level == LogLevel::Error  ? "\x1b[31m"
             : level == LogLevel::Warn ? "\x1b[33m"
                                       : "\x1b[34m";
        off = "\x1b[0m";
    }
    // Example: a warning "low memory" logged at 9:05:03 becomes "09:05:03 [WARN] low memory"
    // followed by a newline.
    std::snprintf(out, capacity, "%02d:%02d:%02d [%s%s%s] %.*s\n", local.tm_hour, local.tm_min,
                  local.tm_sec, on, name, off, static_cast<int>(message.size()), message.data());
}

bool install_logger() {
    // The mutex keeps two threads from both creating a logger; the first caller wins and every
    // later call returns false.
    std::lock_guard lock(g_install_mutex);
    if (g_logger.load(std::memory_order_acquire)) return false;
    // Lives for the rest of the process: log calls may come from any thread until exit.
    auto* logger = new Logger{log_sink_from_environment(), {}};
    // The release store pairs with the acquire loads in log and fatal_error, so a reader that sees
    // the pointer also sees the fully built Logger.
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
    std::string text = "thread '";
    text += log_platform::thread_name();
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
    // Uses the installed sink when there is one, otherwise standard error without colour.
    LogSink sink = logger ? logger->sink : LogSink{stderr, false};
    char line[4096];
    format_log_line(line, sizeof line, LogLevel::Error, text, sink.colour);
    write_text(sink, line);
    write_text(sink, "stack backtrace:\n");
    log_platform::write_stack_trace(sink);
    std::abort();
}

}  // namespace fw
