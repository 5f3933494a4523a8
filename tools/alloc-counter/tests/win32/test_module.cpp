// A module loaded by the counter's tests at run time: its heap calls go through its own imports.
#include <cstdlib>
#include <cstring>

extern "C" __declspec(dllexport) void* module_malloc(std::size_t size) {
    return std::malloc(size);
}

extern "C" __declspec(dllexport) void module_free(void* p) {
    std::free(p);
}

extern "C" __declspec(dllexport) char* module_duplicate(const char* text) {
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (copy) std::strcpy(copy, text);
    return copy;
}
