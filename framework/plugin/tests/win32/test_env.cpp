#include "test_env.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace fw::test {
namespace {

std::wstring widen(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    return wide;
}

}  // namespace

// Both the C runtime's copy (getenv) and the process's (child processes) change. The C runtime
// takes an empty value for removal.
void set_env(const char* name, const char* value) {
    const std::wstring n = widen(name), v = widen(value);
    _wputenv_s(n.c_str(), v.c_str());
    SetEnvironmentVariableW(n.c_str(), v.empty() ? nullptr : v.c_str());
}

void unset_env(const char* name) {
    const std::wstring n = widen(name);
    _wputenv_s(n.c_str(), L"");
    SetEnvironmentVariableW(n.c_str(), nullptr);
}

}  // namespace fw::test
