/*
 * Runs a program on Windows with standard output on a pipe and reads all of its output. It first
 * builds a wide command line quoted so that each argument parses back unchanged. Standard error
 * goes to the named file, or stays inherited when no file is given or the file cannot be created.
 * After the pipe reaches its end, the code waits for the program and takes its exit code; in text
 * mode it then drops the CR of each CR LF pair.
 */
#include <windows.h>

#include "platform.h"

namespace host_test {
namespace {

// The first call only measures the converted length and the second fills the string; empty or
// unconvertible input gives an empty string.
std::wstring wide(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    }
    return out;
}

// One argument quoted so that CommandLineToArgvW (and the C runtime) give it back unchanged.
std::wstring quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    // Backslashes are held back until the next character is known: before a quote they are doubled
    // plus one to escape it, before other characters they stay as they are, and at the end they
    // are doubled because the closing quote follows. For example, a\"b becomes "a\\\"b".
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Windows resolves a program named with forward slashes only in some of its functions.
std::wstring native(const std::string& path) {
    std::wstring out = wide(path);
    for (wchar_t& c : out) {
        if (c == L'/') c = L'\\';
    }
    return out;
}

}  // namespace

CommandResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& stderr_path, Output output) {
    CommandResult result;
    std::wstring line = quoted(native(program));
    for (const std::string& argument : arguments) line += L" " + quoted(wide(argument));

    // The handles are inheritable, but the read end is then made non-inheritable, so only the
    // write end passes to the child.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE error_file = nullptr;
    if (!stderr_path.empty()) {
        error_file = CreateFileW(native(stderr_path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        // If the file cannot be created, standard error stays the test's own.
        if (error_file != INVALID_HANDLE_VALUE) error = error_file;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The parent's copy of the write end is closed so that ReadFile reports the end once the child
    // exits; otherwise the read loop would wait forever.
    CloseHandle(write_end);
    if (error_file != nullptr && error_file != INVALID_HANDLE_VALUE) CloseHandle(error_file);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        // Output is read before waiting, so a child that fills the pipe is never left blocked.
        while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            result.out.append(buffer, n);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        // The status stays -1 when the program did not start or its exit code cannot be read.
        if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read_end);
    // Only a CR directly before an LF is dropped; a lone CR is kept.
    if (output == Output::text) {
        std::string text;
        for (size_t i = 0; i < result.out.size(); ++i) {
            if (result.out[i] == '\r' && i + 1 < result.out.size() && result.out[i + 1] == '\n') {
                continue;
            }
            text += result.out[i];
        }
        result.out = std::move(text);
    }
    return result;
}

const char* null_device() {
    return "NUL";
}

int process_id() {
    return static_cast<int>(GetCurrentProcessId());
}

const char* system_library() {
    return "kernel32.dll";
}

}  // namespace host_test
