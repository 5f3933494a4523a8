/*
 * POSIX versions of the logger's system hooks: environment reads, append-mode files, terminal
 * colour detection, local time, thread names and stack traces. There is no debugger output here,
 * so those hooks report false and drop text.
 */
#include "logger_platform.h"

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fw::log_platform {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::FILE* open_for_append(const std::string& path) {
    return std::fopen(path.c_str(), "a");
}

bool has_debugger_output() {
    return false;
}

bool debugger_attached() {
    return false;
}

void write_to_debugger(const char*) {}

bool colour_terminal(std::FILE* stream) {
    const char* term = std::getenv("TERM");
    // A terminal whose TERM is unset or "dumb" gets no colour escapes.
    return isatty(fileno(stream)) && term && std::strcmp(term, "dumb") != 0;
}

std::tm local_time(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string thread_name() {
    char name[64] = "unnamed";
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

void write_stack_trace(const LogSink& sink) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes up to 64 frames straight to the sink's file descriptor, without building a symbol
    // array in memory.
    backtrace_symbols_fd(frames, count, fileno(sink.file));
}

}  // namespace fw::log_platform
