/*
 * Runs a program through the shell with popen, quoting every word and redirecting standard error
 * to a file when one is given, then collects standard output and the exit code; the remaining
 * functions return fixed platform values.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform.h"

namespace host_test {
namespace {

// Wraps the word in single quotes and writes each quote inside it as close, escaped quote, reopen;
// for example, it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

// The output mode is unused here, since line ends already arrive as "\n".
CommandResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& stderr_path, Output) {
    std::string line = quoted(program);
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quoted(argument);
    }
    if (!stderr_path.empty()) {
        line += " 2>";
        line += quoted(stderr_path);
    }
    CommandResult result;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    // Without a normal exit, such as death by a signal, the status stays -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

const char* null_device() {
    return "/dev/null";
}

int process_id() {
    return static_cast<int>(getpid());
}

const char* system_library() {
    return "libm.so.6";
}

}  // namespace host_test
