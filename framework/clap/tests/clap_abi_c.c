// Compiled as C: the declarations must keep C linkage and C syntax.
#include "clap_abi/clap.h"

size_t clap_abi_c_sizes(void) {
    return sizeof(clap_plugin_t) + sizeof(clap_host_t) + sizeof(clap_param_info_t) +
           sizeof(clap_window_t);
}

bool clap_abi_c_version_ok(void) {
    return clap_version_is_compatible(CLAP_VERSION);
}
