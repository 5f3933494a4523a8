#pragma once

#include "framework/logger.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

// What the logger needs from the operating system; one implementation per platform.
namespace fw::log_platform {

// The variable's value as UTF-8, or nothing when it is unset.
std::optional<std::string> environment(const char* name);

// Opens a file named by a UTF-8 path for appending, creating it when missing.
std::FILE* open_for_append(const std::string& path);

// Whether this platform has a debugger output ("windbg"), and whether a debugger listens now.
bool has_debugger_output();
bool debugger_attached();
void write_to_debugger(const char* text);

// Whether `stream` is a terminal that shows colour escapes (switching them on where needed).
bool colour_terminal(std::FILE* stream);

std::tm local_time(std::time_t when);

// The calling thread's name, or an identification of it when it has none.
std::string thread_name();

// The caller's stack, one frame a line, to the sink; allocates nothing where it can.
void write_stack_trace(const LogSink& sink);

}  // namespace fw::log_platform
