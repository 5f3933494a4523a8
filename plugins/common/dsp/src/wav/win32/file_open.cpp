#include "file_open.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace dsp {
namespace {

std::wstring widen(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(std::size_t(n - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
    return wide;
}

}  // namespace

// The narrow fopen takes the ANSI code page, which cannot name every file: UTF-16 and _wfopen.
std::FILE* open_file(const char* path, const char* mode) {
    const std::wstring wide_path = widen(path);
    if (wide_path.empty()) {
        errno = *path ? EILSEQ : ENOENT;
        return nullptr;
    }
    return _wfopen(wide_path.c_str(), widen(mode).c_str());
}

const char* error_description(int error) {
    const char* text = std::strerror(error);
    return text ? text : "file error";
}

}  // namespace dsp
