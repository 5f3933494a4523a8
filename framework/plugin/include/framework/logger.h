#pragma once

#include <cstdio>
#include <source_location>
#include <string_view>

namespace fw {

enum class LogLevel : int { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

// Where log lines go and how they look, decided once from the environment.
struct LogSink {
    std::FILE* file = nullptr;  // stderr or an opened log file; none for the debugger output
    bool colour = false;
    bool debugger = false;  // the debugger output (Windows)
};

// KORVEL_LOG: "stderr" (any case) means standard error; "windbg" (any case) the debugger output
// on Windows, standard error elsewhere; unset or empty the debugger output when a debugger is
// attached on Windows, else standard error; anything else names a file (a UTF-8 path) opened for
// appending, with a notice on standard error and the default when it cannot be opened. Colour
// only on standard error, after CLICOLOR_FORCE, NO_COLOR, CLICOLOR and whether standard error is
// a terminal showing colour (on POSIX one whose TERM is not "dumb").
LogSink log_sink_from_environment();

// "HH:MM:SS [LEVEL] message\n" in local time; the level in red, yellow or blue with colour.
void format_log_line(char* out, std::size_t capacity, LogLevel level, std::string_view message,
                     bool colour);

// Installs the process-wide logger at level info unless one exists; true when this call did.
bool install_logger();
bool logger_installed();
// Writes when a logger is installed and the level is at most its maximum (info).
void log(LogLevel level, std::string_view message);

// Installs the handler that makes uncaught exceptions fatal errors (see fatal_error).
void install_fatal_handler();

// A broken internal invariant: one error line naming the thread, the message and the source
// location, then a stack trace, then abort.
[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location where = std::source_location::current());

}  // namespace fw

// Checks an internal invariant in every build.
#define FW_INVARIANT(condition, message)              \
    do {                                              \
        if (!(condition)) ::fw::fatal_error(message); \
    } while (false)
