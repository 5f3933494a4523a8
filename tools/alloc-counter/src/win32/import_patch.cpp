/*
 * Redirects calls to chosen functions of one DLL by rewriting the import slots of loaded PE
 * modules to point at replacement functions. patch_loaded_modules patches the modules already
 * mapped, skipping those under the Windows folder, then registers a loader callback so that later
 * modules are patched too. The callback reads the DLL name and the hooks from file-scope globals,
 * so both must stay alive as long as modules may load.
 */
#include "import_patch.h"

#include <psapi.h>

#include <cstring>
#include <cwchar>

namespace alloc_counter::detail {
namespace {

const char* g_dll = nullptr;
std::span<const ImportHook> g_hooks;

// Modules in the Windows folder are the system's; their heap calls are not the program's.
bool is_system_module(HMODULE module) {
    // Compares the module path with the Windows directory, ignoring case, and requires a separator
    // right after the prefix, so a folder such as C:\WindowsApps is not mistaken for C:\Windows.
    // If either path cannot be read, the module counts as not a system module.
    wchar_t path[MAX_PATH];
    wchar_t windows[MAX_PATH];
    const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (!GetModuleFileNameW(module, path, MAX_PATH) || n == 0 || n >= MAX_PATH) return false;
    return _wcsnicmp(path, windows, n) == 0 && (path[n] == L'\\' || path[n] == L'/');
}

// The loader's notice of a newly mapped module (ntdll, from Windows Vista on; wine has it too).
struct DllNotification {
    ULONG flags;
    const void* full_name;
    const void* base_name;
    void* base;
    ULONG size;
};
using NotificationFn = void(CALLBACK*)(ULONG reason, const DllNotification* data, void* context);
using RegisterFn = LONG(NTAPI*)(ULONG flags, NotificationFn callback, void* context, void** cookie);

// Only load notices (reason 1) are acted on. data->base is the mapped image and serves as its
// HMODULE.
void CALLBACK on_dll(ULONG reason, const DllNotification* data, void*) {
    constexpr ULONG kLoaded = 1;
    const auto module = static_cast<HMODULE>(data->base);
    if (reason == kLoaded && !is_system_module(module)) patch_module(module, g_dll, g_hooks);
}

}  // namespace

// Walks the import descriptors up to the zero-Name terminator. For each descriptor whose DLL name
// matches, ignoring case, it walks the name table and the slot table in step. The name table is
// OriginalFirstThunk when present, because FirstThunk entries may already hold bound addresses.
// Ordinal imports carry no name and are skipped.
void patch_module(HMODULE module, const char* dll, std::span<const ImportHook> hooks) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        const DWORD names_at =
            entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + names_at);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const ImportHook& hook : hooks) {
                if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), hook.name) != 0)
                    continue;
                DWORD old = 0;
                // The slot is made writable only for the single pointer store, and its old
                // protection is then restored. If VirtualProtect fails, the slot stays unpatched.
                if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                   &old)) {
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.replacement);
                    VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                }
            }
        }
    }
}

void patch_loaded_modules(const char* dll, std::span<const ImportHook> hooks) {
    g_dll = dll;
    g_hooks = hooks;
    // At most 1024 handles are taken. bytes reports the size the process needs, which can be
    // larger, so the loop also caps i at the array length.
    HMODULE modules[1024];
    DWORD bytes = 0;
    if (K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) {
        for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 1024; ++i) {
            if (!is_system_module(modules[i])) patch_module(modules[i], dll, hooks);
        }
    }
    // Looked up by name in ntdll. When it is absent, only the modules already loaded are patched.
    // The cookie is not kept, so the callback stays registered for the life of the process.
    const auto register_notification = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrRegisterDllNotification")));
    void* cookie = nullptr;
    if (register_notification) register_notification(0, on_dll, nullptr, &cookie);
}

}  // namespace alloc_counter::detail
