// Ten seconds of stereo noise with two steady resonances through a Suppressor, against the bare
// cost of its transforms (one forward and one inverse per channel per hop).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "fft.h"
#include "korvel/suppressor.h"

namespace {

constexpr double kSeconds = 10.0;
constexpr std::size_t kHostBlock = 512;

struct Audio {
    std::vector<float> left, right;
};

Audio make_audio(float rate) {
    Audio a;
    const std::size_t n = static_cast<std::size_t>(kSeconds * rate);
    a.left.resize(n);
    a.right.resize(n);
    std::uint32_t state = 0x2545f491u;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    };
    for (std::size_t t = 0; t < n; ++t) {
        const double time = static_cast<double>(t) / rate;
        const float r1 = 0.3f * static_cast<float>(std::sin(6.283185307179586 * 1000.0 * time));
        const float r2 = 0.2f * static_cast<float>(std::sin(6.283185307179586 * 3700.0 * time));
        a.left[t] = 0.1f * noise() + r1 + r2;
        a.right[t] = 0.1f * noise() + r1 - 0.5f * r2;
    }
    return a;
}

const Audio& audio_at(float rate) {
    static const Audio a48 = make_audio(48000.0f);
    static const Audio a96 = make_audio(96000.0f);
    static const Audio a192 = make_audio(192000.0f);
    return rate == 48000.0f ? a48 : rate == 96000.0f ? a96 : a192;
}

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

std::size_t fft_size_for(float rate) {
    return rate > 96000.0f ? 8192 : rate > 48000.0f ? 4096 : 2048;
}

// CPU seconds of the bare transforms for the whole signal.
double bare_transforms(float rate) {
    const std::size_t n = fft_size_for(rate);
    const std::size_t hops = static_cast<std::size_t>(kSeconds * rate) / (n / 8);
    korvel::FftPlanner planner;
    auto forward = planner.plan(n, korvel::FftPlan::Direction::Forward);
    auto inverse = planner.plan(n, korvel::FftPlan::Direction::Inverse);
    korvel::FftBuffer<float> time(n);
    korvel::FftBuffer<float> back(n);
    korvel::FftBuffer<korvel::Complex> bins(n / 2 + 1);
    const Audio& audio = audio_at(rate);
    for (std::size_t i = 0; i < n; ++i) time[i] = audio.left[i];
    const double start = thread_cpu_seconds();
    for (std::size_t h = 0; h < hops; ++h) {
        for (int ch = 0; ch < 2; ++ch) {
            forward->forward(time.data(), bins.data());
            inverse->inverse(bins.data(), back.data());
            benchmark::DoNotOptimize(back.data());
        }
    }
    return thread_cpu_seconds() - start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void bm_bare(benchmark::State& state, float rate) {
    double total = 0.0;
    for (auto _ : state) total += bare_transforms(rate);
    state.counters["rtf"] = kSeconds * static_cast<double>(state.iterations()) / total;
}

// Each iteration runs the whole signal through the engine, then (outside the timed part) the
// bare transforms of the same signal; engine/fft is the median of the iterations' ratios. Taken
// back to back, the two see the same load on the host, which a separate timing of the
// transforms does not.
void bm_engine(benchmark::State& state, float rate, float tone_guard) {
    auto engine = std::move(korvel::Suppressor::create(rate, 2).value());
    korvel::Settings settings;
    settings.tone_guard = tone_guard;
    if (!engine->apply_settings(settings).ok()) state.SkipWithError("settings refused");
    const Audio& audio = audio_at(rate);
    double total = 0.0;
    float sink = 0.0f;
    std::vector<double> ratios;
    // As the plug-in runs it: host blocks processed in place.
    std::vector<float> left(kHostBlock), right(kHostBlock);
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        for (std::size_t t = 0; t < audio.left.size(); t += kHostBlock) {
            const std::size_t n = std::min(kHostBlock, audio.left.size() - t);
            std::copy_n(audio.left.begin() + static_cast<std::ptrdiff_t>(t), n, left.begin());
            std::copy_n(audio.right.begin() + static_cast<std::ptrdiff_t>(t), n, right.begin());
            engine->process_block(left.data(), right.data(), left.data(), right.data(), n, false);
            sink += left[0] + right[n - 1];
        }
        const double seconds = thread_cpu_seconds() - start;
        total += seconds;
        state.PauseTiming();
        ratios.push_back(seconds / bare_transforms(rate));
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["rtf"] = kSeconds * static_cast<double>(state.iterations()) / total;
    state.counters["engine/fft"] = median(ratios);
}

void register_all() {
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
        const std::string r = std::to_string(static_cast<int>(rate));
        benchmark::RegisterBenchmark(("bare_transforms/" + r).c_str(), bm_bare, rate)
            ->Unit(benchmark::kMillisecond);
        for (float guard : {0.0f, 80.0f}) {
            const std::string name =
                "engine/" + r + "/tone_guard_" + std::to_string(static_cast<int>(guard));
            benchmark::RegisterBenchmark(name.c_str(), bm_engine, rate, guard)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As the plug-in framework does around every process call.
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
