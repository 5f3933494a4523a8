#include "clap_host/library.h"

#include <dlfcn.h>

namespace korvel_host {

dsp::Result<std::unique_ptr<PluginLibrary>> PluginLibrary::open(const std::string& path,
                                                                std::string* detail) {
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->path_ = path;
    library->handle_ = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (library->handle_ == nullptr) {
        if (detail != nullptr) {
            const char* message = dlerror();
            *detail = message != nullptr ? message : "";
        }
        return dsp::Error{"The library does not load"};
    }
    library->entry_ =
        static_cast<const clap_plugin_entry_t*>(dlsym(library->handle_, CLAP_ENTRY_SYMBOL));
    if (library->entry_ == nullptr) return dsp::Error{"The library has no clap_entry"};
    if (!clap_version_is_compatible(library->entry_->clap_version)) {
        return dsp::Error{"The library's CLAP version is not compatible"};
    }
    if (!library->entry_->init(path.c_str())) {
        // A failed init forbids every further call, deinit included.
        library->entry_ = nullptr;
        return dsp::Error{"The library's init failed"};
    }
    library->factory_ = static_cast<const clap_plugin_factory_t*>(
        library->entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    return library;
}

PluginLibrary::~PluginLibrary() {
    if (entry_ != nullptr) entry_->deinit();
    if (handle_ != nullptr && !keep_mapped_) dlclose(handle_);
}

uint32_t PluginLibrary::plugin_count() const {
    return factory_ != nullptr ? factory_->get_plugin_count(factory_) : 0;
}

const clap_plugin_descriptor_t* PluginLibrary::descriptor(uint32_t index) const {
    return factory_ != nullptr ? factory_->get_plugin_descriptor(factory_, index) : nullptr;
}

}  // namespace korvel_host
