#include "thread_flag.h"

#include <windows.h>

namespace alloc_counter::detail {
namespace {

// mingw's thread_local is emulated and allocates on a thread's first use; a TLS slot does not.
// The slot is taken on first use, which may come from a heap call before static construction.
DWORD slot() {
    static volatile LONG taken = LONG(TLS_OUT_OF_INDEXES);
    LONG index = taken;
    if (index != LONG(TLS_OUT_OF_INDEXES)) return DWORD(index);
    const LONG mine = LONG(TlsAlloc());
    index = InterlockedCompareExchange(&taken, mine, LONG(TLS_OUT_OF_INDEXES));
    if (index == LONG(TLS_OUT_OF_INDEXES)) return DWORD(mine);
    TlsFree(DWORD(mine));
    return DWORD(index);
}

}  // namespace

bool thread_flag() {
    // TlsGetValue clears the last error; heap calls must leave it as it was.
    const DWORD error = GetLastError();
    const bool on = TlsGetValue(slot()) != nullptr;
    SetLastError(error);
    return on;
}

void set_thread_flag(bool on) {
    const DWORD error = GetLastError();
    TlsSetValue(slot(), on ? reinterpret_cast<void*>(1) : nullptr);
    SetLastError(error);
}

}  // namespace alloc_counter::detail
