/*
 * Opens a plug-in shared library, checks that its clap_entry has a compatible CLAP version, calls
 * init with the library path and fetches the plug-in factory; the destructor undoes this with
 * deinit and then unload. The factory may be absent, in which case plugin_count is 0 and
 * descriptor returns null.
 */
#include "clap_host/library.h"

#include "module.h"

namespace korvel_host {

// detail receives the loader's message only when the load itself fails.
dsp::Result<std::unique_ptr<PluginLibrary>> PluginLibrary::open(const std::string& path,
                                                                std::string* detail) {
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->path_ = path;
    std::string error;
    library->handle_ = module::load(path, error);
    if (library->handle_ == nullptr) {
        if (detail != nullptr) *detail = error;
        return dsp::Error{"The library does not load"};
    }
    library->entry_ = static_cast<const clap_plugin_entry_t*>(
        module::symbol(library->handle_, CLAP_ENTRY_SYMBOL));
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
    // deinit comes before unload because entry_ points into the mapped code; keep_mapped_ leaves
    // the library mapped.
    if (entry_ != nullptr) entry_->deinit();
    if (handle_ != nullptr && !keep_mapped_) module::unload(handle_);
}

uint32_t PluginLibrary::plugin_count() const {
    return factory_ != nullptr ? factory_->get_plugin_count(factory_) : 0;
}

const clap_plugin_descriptor_t* PluginLibrary::descriptor(uint32_t index) const {
    return factory_ != nullptr ? factory_->get_plugin_descriptor(factory_, index) : nullptr;
}

}  // namespace korvel_host
