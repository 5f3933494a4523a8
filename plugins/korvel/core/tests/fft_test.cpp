/*
 * Tests the real FFT plans against a direct DFT, then checks that an inverse after a forward gives
 * the input scaled by n. It also checks that plans are cached per size and direction and shared
 * even between separate FftPlanner objects. Finally, engines built on many threads at once must
 * pass input through unchanged, delayed by fft_size.
 */
#include "fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine_test_util.h"

namespace korvel {
namespace {

TEST(Fft, ForwardGivesTheComplexTransformsLowerHalf) {
    const std::size_t n = 2048;
    FftPlanner planner;
    auto forward = planner.plan(n, FftPlan::Direction::Forward);
    FftBuffer<float> x(n);
    FftBuffer<Complex> bins(n / 2 + 1);
    testing::Noise noise;
    for (std::size_t i = 0; i < n; ++i) x[i] = noise.next();
    forward->forward(x.data(), bins.data());
    // Covers DC, low bins, a middle bin, and 1024, the Nyquist bin at n 2048.
    for (std::size_t k : {0u, 1u, 17u, 512u, 1023u, 1024u}) {
        double re = 0.0, im = 0.0;  // e^(-2 pi i k t / n), unnormalised
        for (std::size_t t = 0; t < n; ++t) {
            // Reducing k × t modulo n keeps the phase argument under 2π, so the double-precision
            // reference stays accurate.
            const double phase = 6.283185307179586 * static_cast<double>(k * t % n) / n;
            re += x[t] * std::cos(phase);
            im -= x[t] * std::sin(phase);
        }
        EXPECT_NEAR(bins[k].real(), re, 2e-3) << k;
        EXPECT_NEAR(bins[k].imag(), im, 2e-3) << k;
    }
}

TEST(Fft, InverseOfForwardIsTheInputTimesN) {
    for (std::size_t n : {2048u, 4096u, 8192u}) {
        FftPlanner planner;
        auto forward = planner.plan(n, FftPlan::Direction::Forward);
        auto inverse = planner.plan(n, FftPlan::Direction::Inverse);
        // Each plan must provide at least n elements of scratch.
        EXPECT_GE(forward->scratch_len(), n);
        EXPECT_GE(inverse->scratch_len(), n);
        FftBuffer<float> x(n), y(n);
        FftBuffer<Complex> bins(n / 2 + 1);
        testing::Noise noise;
        for (std::size_t i = 0; i < n; ++i) x[i] = noise.next();
        forward->forward(x.data(), bins.data());
        inverse->inverse(bins.data(), y.data());
        for (std::size_t i = 0; i < n; ++i) {
            // The inverse does not divide by n, so both the expected value and the tolerance scale
            // with n.
            ASSERT_NEAR(y[i], static_cast<float>(n) * x[i], 1e-3f * static_cast<float>(n)) << i;
        }
    }
}

TEST(Fft, OnePlanPairPerSizeIsShared) {
    FftPlanner planner;
    auto a = planner.plan(4096, FftPlan::Direction::Forward);
    auto b = FftPlanner{}.plan(4096, FftPlan::Direction::Forward);
    auto c = planner.plan(4096, FftPlan::Direction::Inverse);
    auto d = planner.plan(2048, FftPlan::Direction::Forward);
    // The plan from a fresh planner equals the first plan, so the cache is shared beyond one
    // planner object.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    EXPECT_EQ(c->direction(), FftPlan::Direction::Inverse);
    EXPECT_EQ(d->size(), 2048u);
}

// Engines activate on their own threads: planning is serialised, and shared plans run on each
// engine's own buffers at the same time.
TEST(Fft, EnginesBuiltAndRunOnSeveralThreads) {
    // Twelve threads cycle through six sample rates and alternate between one and two channels.
    const float rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
    std::vector<std::thread> threads;
    std::vector<float> worst(12, 1.0f);
    for (std::size_t t = 0; t < worst.size(); ++t) {
        threads.emplace_back([&, t] {
            Settings s;
            s.depth = 0;
            auto made = Suppressor::create(rates[t % 6], 1 + t % 2);
            // On failure worst[t] stays at 1.0, which fails the final check.
            if (!made.ok() || !made.value()->apply_settings(s).ok()) return;
            Suppressor& e = *made.value();
            testing::Noise noise{static_cast<std::uint32_t>(t)};
            std::vector<float> in;
            float err = 0.0f;
            for (std::size_t i = 0; i < 3 * e.fft_size(); ++i) {
                in.push_back(0.5f * noise.next());
                const float out = e.process_sample(in.back(), in.back(), false).left;
                // With depth 0 nothing is cut, so after the first fft_size samples each output
                // must equal the input from fft_size samples earlier.
                if (i >= e.fft_size()) err = std::max(err, std::fabs(out - in[i - e.fft_size()]));
            }
            worst[t] = err;
        });
    }
    for (std::thread& th : threads) th.join();
    for (float e : worst) EXPECT_LT(e, 2e-6f);
}

}  // namespace
}  // namespace korvel
