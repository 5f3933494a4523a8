/*
 * Windows side of the logger. It reads the environment and opens log files through the
 * wide-character CRT calls, converting UTF-8 to UTF-16 and back with the two helpers below. It
 * also reports whether a debugger and a colour console are present, names the current thread and
 * writes a stack trace. Each function stands alone; the only state kept is the
 * GetThreadDescription pointer, looked up once.
 */
#include "logger_platform.h"

#include <windows.h>

#include <io.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace fw::log_platform {
namespace {

std::wstring widen(const std::string& utf8) {
    // The first call only measures: with no output buffer it returns the UTF-16 length, so the
    // second call fills a string of exactly that size. An empty input gives 0 and an empty result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(const wchar_t* wide) {
    // With a length of -1 the input is read up to its null, and the count includes that null, so
    // the string is sized one less. An n of 0 (failure) or 1 (empty text) skips the second call.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::optional<std::string> environment(const char* name) {
    // An unset variable gives nullopt, while one set to empty text gives an empty string.
    const wchar_t* value = _wgetenv(widen(name).c_str());
    if (!value) return std::nullopt;
    return narrow(value);
}

std::FILE* open_for_append(const std::string& path) {
    // Going through the wide path lets a log path with non-ASCII characters open.
    return _wfopen(widen(path).c_str(), L"a");
}

bool has_debugger_output() {
    // OutputDebugStringA is on every Windows, so debugger output is always on offer here.
    return true;
}

bool debugger_attached() {
    return IsDebuggerPresent() != 0;
}

void write_to_debugger(const char* text) {
    OutputDebugStringA(text);
}

bool colour_terminal(std::FILE* stream) {
    const int fd = _fileno(stream);
    // _isatty also holds for character devices such as NUL; the GetConsoleMode check below keeps
    // only a real console.
    if (fd < 0 || !_isatty(fd)) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    if (const char* term = std::getenv("TERM"); term && std::strcmp(term, "dumb") == 0)
        return false;
    // Consoles before Windows 10 show the escapes as text: no colour there.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::tm local_time(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

std::string thread_name() {
    // GetThreadDescription exists from Windows 10 1607 on, and not in every wine.
    using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up once per process: the function-local static is initialised thread-safely, and a
    // null result leaves only the numeric name.
    static const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (describe) {
        PWSTR description = nullptr;
        if (SUCCEEDED(describe(GetCurrentThread(), &description)) && description) {
            std::string name = narrow(description);
            // The system allocates the description, and it must be released with LocalFree. An
            // empty one falls through to the numeric name.
            LocalFree(description);
            if (!name.empty()) return name;
        }
    }
    return "thread " + std::to_string(GetCurrentThreadId());
}

void write_stack_trace(const LogSink& sink) {
    void* frames[62];
    // Nothing is skipped, so frame 0 is this function itself.
    const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t path[MAX_PATH] = L"?";
        // Finds the module holding the address without raising its reference count, so no
        // FreeLibrary is owed. If no module holds it, `module` stays null and the name stays ?.
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frames[i]), &module);
        if (module) GetModuleFileNameW(module, path, MAX_PATH);
        const wchar_t* file = std::wcsrchr(path, L'\\');
        char line[512];
        // The offset is the address minus the module's base, which is what an HMODULE holds: an
        // address 0x1a2b past the base of app.dll prints as " 3: app.dll+0x1a2b". With no module
        // the whole address is printed.
        std::snprintf(line, sizeof line, "%2u: %ls+0x%llx\n", unsigned(i), file ? file + 1 : path,
                      static_cast<unsigned long long>(static_cast<const char*>(frames[i]) -
                                                      reinterpret_cast<const char*>(module)));
        if (sink.debugger)
            OutputDebugStringA(line);
        else
            std::fputs(line, sink.file);
    }
    if (sink.file) std::fflush(sink.file);
}

}  // namespace fw::log_platform
