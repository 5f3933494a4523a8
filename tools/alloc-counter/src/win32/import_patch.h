#pragma once

#include <windows.h>

#include <span>

namespace alloc_counter::detail {

// An imported function, by name, and what to call instead.
struct ImportHook {
    const char* name;
    void* replacement;
};

// Points the module's import slots of these functions from the DLL at the replacements.
void patch_module(HMODULE module, const char* dll, std::span<const ImportHook> hooks);

// patch_module for the program and every loaded module outside the Windows folder, and from now
// on for each module loaded later.
void patch_loaded_modules(const char* dll, std::span<const ImportHook> hooks);

}  // namespace alloc_counter::detail
