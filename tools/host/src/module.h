#pragma once

#include <string>

// The platform's loader of shared libraries, behind the plug-in library.
namespace korvel_host::module {

// The loaded library named by a UTF-8 path, or null with the loader's message in `error`.
void* load(const std::string& path, std::string& error);
void* symbol(void* module, const char* name);
void unload(void* module);

}  // namespace korvel_host::module
