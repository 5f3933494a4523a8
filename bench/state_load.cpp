// Reading a saved-state document of the largest accepted length built to cost the reader the
// most: the time, and the peak heap it takes per byte of the document.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

#include "framework/state.h"

namespace {

// Heap bytes live through operator new, and their peak since the last reset.
std::size_t g_live = 0;
std::size_t g_peak = 0;

constexpr std::size_t kLength = std::size_t{1} << 20;

// Repeats `item` inside the skeleton until the document is as long as a state may be.
std::string fill(std::string head, const std::string& item, const std::string& tail) {
    for (int i = 0; head.size() + item.size() + 16 + tail.size() <= kLength; ++i) {
        head.append(1, '"').append(std::to_string(i)).append(1, '"').append(item).append(1, ',');
    }
    return head + tail;
}

std::string empty_arrays() {
    std::string doc = R"({"params":{},"fields":{},"x":[)";
    while (doc.size() + 3 + 4 <= kLength) doc += "[],";
    return doc + "[]]}";
}

void read(benchmark::State& state, const std::string& doc) {
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t base = g_live;
        g_peak = g_live;
        auto parsed = fw::read_state_document(doc, [](std::string_view id) { return id == "a"; });
        benchmark::DoNotOptimize(parsed);
        peak = g_peak - base;
    }
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / doc.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_EmptyArraysInASkippedMember(benchmark::State& state) {
    static const std::string doc = empty_arrays();
    read(state, doc);
}
BENCHMARK(BM_EmptyArraysInASkippedMember)->Unit(benchmark::kMillisecond);

void BM_ParametersOfUnknownIds(benchmark::State& state) {
    static const std::string doc =
        fill(R"({"fields":{},"params":{)", R"(:{"f32":1})", R"("a":{"f32":1}}})");
    read(state, doc);
}
BENCHMARK(BM_ParametersOfUnknownIds)->Unit(benchmark::kMillisecond);

void BM_ManyFields(benchmark::State& state) {
    static const std::string doc = fill(R"({"params":{},"fields":{)", R"(:"")", R"("z":""}})");
    read(state, doc);
}
BENCHMARK(BM_ManyFields)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) {
    auto* p = static_cast<std::size_t*>(std::malloc(n + 16));
    if (!p) throw std::bad_alloc();
    *p = n;
    g_live += n;
    if (g_live > g_peak) g_peak = g_live;
    return reinterpret_cast<char*>(p) + 16;
}

void operator delete(void* q) noexcept {
    if (!q) return;
    auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - 16);
    g_live -= *p;
    std::free(p);
}

void operator delete(void* q, std::size_t) noexcept {
    operator delete(q);
}

BENCHMARK_MAIN();
