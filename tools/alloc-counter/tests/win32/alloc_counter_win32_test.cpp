/*
 * Covers the Windows-only paths: the _aligned_* functions, counted through their patched msvcrt
 * imports, and a module loaded at run time, whose imports must be patched by the loader
 * notification.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "alloc_counter_test_support.h"

namespace {

using alloc_counter_test::Case;
using alloc_counter_test::counted;
using alloc_counter_test::escape;

TEST(AllocCounterWin32, CountsTheAlignedAllocators) {
    const Case cases[] = {
        {"_aligned_malloc",
         [] {
             void* p = _aligned_malloc(128, 64);
             escape(p);
             _aligned_free(p);
         },
         1, 1},
        {"_aligned_realloc",
         [] {
             void* p = _aligned_malloc(16, 64);
             escape(p);
             // _aligned_realloc counts as a second allocation, not a free, giving 2 and 1.
             p = _aligned_realloc(p, 4096, 64);
             escape(p);
             _aligned_free(p);
         },
         2, 1},
    };
    for (const Case& c : cases) {
        const alloc_counter::Counts got = counted(c.work);
        EXPECT_EQ(got.allocations, c.allocations) << c.name;
        EXPECT_EQ(got.frees, c.frees) << c.name;
    }
}

using MallocFn = void* (*)(std::size_t);
using FreeFn = void (*)(void*);
using DuplicateFn = char* (*)(const char*);

template <typename Fn>
Fn symbol(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A plug-in is loaded after the program started; its own heap imports are counted too.
TEST(AllocCounterWin32, CountsAModuleLoadedLater) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // Keeps the executable's directory, trailing backslash included, then appends the module's
    // file name widened one char at a time.
    path.resize(path.rfind(L'\\') + 1);
    for (const char* c = ALLOC_COUNTER_TEST_MODULE; *c; ++c) path += wchar_t(*c);
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    // Static so the capture-less lambda can use them, since counted() takes a plain function
    // pointer.
    static MallocFn module_malloc = symbol<MallocFn>(module, "module_malloc");
    static FreeFn module_free = symbol<FreeFn>(module, "module_free");
    static DuplicateFn module_duplicate = symbol<DuplicateFn>(module, "module_duplicate");
    ASSERT_TRUE(module_malloc && module_free && module_duplicate);
    const alloc_counter::Counts got = counted([] {
        void* p = module_malloc(40);
        escape(p);
        module_free(p);
        char* copy = module_duplicate("abc");
        escape(copy);
        module_free(copy);
    });
    // Two allocations: module_malloc, and the malloc inside module_duplicate.
    EXPECT_EQ(got.allocations, 2u);
    EXPECT_EQ(got.frees, 2u);
    FreeLibrary(module);
}

}  // namespace
