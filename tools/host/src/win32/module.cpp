/*
 * Loads a plug-in library on Windows from a UTF-8 path, looks up its symbols and frees it, all
 * through opaque handles. load converts the path to UTF-16, keeps the system's error dialogs away
 * while LoadLibraryW runs, and turns a failure code into readable text in error. symbol and unload
 * take the handle that load returned.
 */
#include <windows.h>

#include <string>

#include "module.h"

namespace korvel_host::module {
namespace {

// The UTF-16 form of a UTF-8 path, with the separators Windows documents for LoadLibrary.
bool widen(const std::string& utf8, std::wstring& wide) {
    if (utf8.empty()) return false;
    // The first call only counts the UTF-16 units needed. MB_ERR_INVALID_CHARS makes invalid UTF-8
    // count as 0, which the next line rejects.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), n);
    // Forward slashes become backslashes, so "a/b.clap" is loaded as "a\b.clap".
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    return true;
}

std::string narrow(const wchar_t* wide, int length) {
    // The length is passed explicitly, so no terminator is counted. A count of 0 yields an empty
    // string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), n, nullptr, nullptr);
    return out;
}

// The system's text for an error code, in UTF-8 and without the trailing line break.
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate text, which LocalFree releases
    // below.
    std::string message = length > 0 ? narrow(text, static_cast<int>(length)) : "";
    if (text != nullptr) LocalFree(text);
    // Trailing line breaks, spaces and periods are stripped, so the result reads "error N: text",
    // or just "error N" when the system has no text.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

void* load(const std::string& path, std::string& error) {
    std::wstring wide;
    if (!widen(path, wide)) {
        error = "the path is empty or not UTF-8";
        return nullptr;
    }
    // A library that cannot load is reported here, not in a system dialog box.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE module = LoadLibraryW(wide.c_str());
    // The code is read before SetThreadErrorMode, which could change the last error.
    const DWORD code = GetLastError();
    // The old mode comes back at once, so only this load runs without dialogs.
    SetThreadErrorMode(previous_mode, nullptr);
    if (module == nullptr) error = system_message(code);
    return module;
}

void* symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void unload(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace korvel_host::module
