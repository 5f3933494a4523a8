/*
 * Loads, looks up and unloads shared libraries with dlopen and dlsym.
 */
#include "module.h"

#include <dlfcn.h>

namespace korvel_host::module {

void* load(const std::string& path, std::string& error) {
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here; RTLD_LOCAL keeps
    // the plug-in's symbols out of the global namespace.
    void* handle = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "";
    }
    return handle;
}

void* symbol(void* module, const char* name) {
    return dlsym(module, name);
}

void unload(void* module) {
    dlclose(module);
}

}  // namespace korvel_host::module
