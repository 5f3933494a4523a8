#include "thread_flag.h"

namespace alloc_counter::detail {
namespace {

// Initial-exec keeps the flag in static TLS, so reading it inside malloc never allocates.
__attribute__((tls_model("initial-exec"))) thread_local bool in_scope = false;

}  // namespace

bool thread_flag() {
    return in_scope;
}

void set_thread_flag(bool on) {
    in_scope = on;
}

}  // namespace alloc_counter::detail
