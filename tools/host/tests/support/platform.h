#pragma once

#include <string>
#include <vector>

// What the host's tests need of their platform, the same way on every platform.
namespace host_test {

struct CommandResult {
    int status = -1;  // the exit code; -1 when the program did not start or did not exit
    std::string out;  // standard output, byte for byte
};

// How standard output is read: as text, whose line ends become "\n" (Windows writes CR LF),
// or as bytes.
enum class Output { text, binary };

// Standard error goes to `stderr_path` when one is given (null_device() drops it), else it
// stays the test's own.
CommandResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& stderr_path = "", Output output = Output::text);
const char* null_device();
int process_id();
// A shared library of the system that is no CLAP library.
const char* system_library();

}  // namespace host_test
