// A fit after another of the same width shifts its running counts by the changed weights and
// makes its weight factors again only around them, and (with AVX-512) takes up the last fit's
// sums and values before the first changed term; whatever changed, it must give what a fresh
// scratch gives, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "curve_ops.h"
#include "engine_test_util.h"

namespace korvel {
namespace {

DisplayCurve binary_weights(std::uint32_t seed, float share) {
    testing::Noise noise{seed};
    DisplayCurve w;
    for (float& v : w) v = noise.next() * 0.5f + 0.5f < share ? 1.0f : 0.0f;
    return w;
}

std::vector<std::size_t> every_third() {
    std::vector<std::size_t> points;
    for (std::size_t k = 1; k < DISPLAY_BINS; k += 3) points.push_back(k);
    return points;
}

TEST(FitReuse, ChangedWeightsGiveWhatAFreshScratchGives) {
    struct Change {
        const char* name;
        std::vector<std::size_t> points;
        float value;  // the changed points' new weight; -1 flips them
    };
    const Change changes[] = {
        {"first point", {0}, -1.0f},
        {"last point", {511}, -1.0f},
        {"one inside", {255}, -1.0f},
        {"two far apart", {3, 400}, -1.0f},
        {"neighbours", {100, 101, 102, 103, 104}, -1.0f},
        {"a group's edges", {3, 4, 507, 508}, -1.0f},
        {"to a non-binary weight", {200}, 2.0f},
        {"to minus zero", {17, 300}, -0.0f},
        {"a third of all", every_third(), -1.0f},
    };
    auto reused = std::make_unique<FitScratch>();
    auto fresh = std::make_unique<FitScratch>();
    testing::Noise noise{77};
    DisplayCurve y;
    for (float& v : y) v = -50.0f + 20.0f * noise.next();
    for (std::size_t h : {0u, 1u, 2u, 59u, 256u, 511u, 600u}) {
        for (const Change& c : changes) {
            SCOPED_TRACE(::testing::Message() << "h " << h << ", " << c.name);
            DisplayCurve w = binary_weights(static_cast<std::uint32_t>(h) + 5, 0.6f);
            DisplayCurve first_fit, fit, want;
            local_linear_fit(w, y, h, first_fit, *reused);
            for (std::size_t k : c.points) w[k] = c.value < 0.0f ? 1.0f - w[k] : c.value;
            local_linear_fit(w, y, h, fit, *reused);
            *fresh = FitScratch{};
            local_linear_fit(w, y, h, want, *fresh);
            EXPECT_EQ(std::memcmp(fit.data(), want.data(), sizeof fit), 0);
            const std::size_t padded = DISPLAY_BINS + 2 * std::min<std::size_t>(h, 511) + 1;
            for (auto counts : {&FitScratch::w, &FitScratch::wx, &FitScratch::wxx}) {
                EXPECT_EQ(std::memcmp((*reused.*counts).data(), (*fresh.*counts).data(),
                                      padded * sizeof(std::int32_t)),
                          0);
            }
            EXPECT_EQ(
                std::memcmp(reused->y_gain.data(), fresh->y_gain.data(), sizeof fresh->y_gain), 0);
            EXPECT_EQ(std::memcmp(reused->inv_count.data(), fresh->inv_count.data(),
                                  sizeof fresh->inv_count),
                      0);
        }
    }
}

// Second fits on the same scratch that change the curves from some point on, singly and in pairs,
// in place and not: each against fresh scratches.
TEST(FitReuse, ChangesFromAPointOnGiveWhatAFreshScratchGives) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Change {
        const char* name;
        std::size_t from;
        void (*apply)(DisplayCurve& w, DisplayCurve& y, std::size_t from);
    };
    const auto lift = [](DisplayCurve&, DisplayCurve& y, std::size_t from) {
        for (std::size_t k = from; k < DISPLAY_BINS; ++k) y[k] += 0.25f;
    };
    const auto flip = [](DisplayCurve& w, DisplayCurve&, std::size_t from) {
        w[from] = 1.0f - w[from];
    };
    // Under zero weights a finite target adds nothing to the sums, but an empty window's fit is
    // its target.
    const auto unweighted = [](DisplayCurve& w, DisplayCurve& y, std::size_t from) {
        for (std::size_t k = 0; k < 300; ++k) w[k] = 0.0f;
        y[from] = -3.0f;
    };
    const auto to_nan = [](DisplayCurve& w, DisplayCurve& y, std::size_t from) {
        w[from] = 0.0f;
        y[from] = kNaN;
    };
    const auto to_inf = [](DisplayCurve& w, DisplayCurve& y, std::size_t from) {
        w[from] = 0.0f;
        y[from] = -kInf;
    };
    const Change changes[] = {
        {"targets from 0", 0, lift},          {"targets from 7", 7, lift},
        {"targets from 8", 8, lift},          {"targets from 9", 9, lift},
        {"targets from 300", 300, lift},      {"the last target", 511, lift},
        {"a weight at 100", 100, flip},       {"a weight at 505", 505, flip},
        {"unweighted at 50", 50, unweighted}, {"NaN unweighted", 200, to_nan},
        {"infinity unweighted", 420, to_inf},
    };
    testing::Noise noise{91};
    DisplayCurve y0, z0;
    for (float& v : y0) v = -50.0f + 20.0f * noise.next();
    for (float& v : z0) v = -30.0f + 10.0f * noise.next();
    const DisplayCurve w0 = binary_weights(12, 0.6f), v0 = binary_weights(13, 0.5f);
    auto scratch = std::make_unique<std::array<FitScratch, 4>>();
    for (std::size_t h : {0u, 1u, 59u, 256u, 511u}) {
        for (const Change& c : changes) {
            SCOPED_TRACE(::testing::Message() << "h " << h << ", " << c.name);
            DisplayCurve w = w0, y = y0, v = v0, z = z0, fit, fit_b, want, want_b;
            auto& [used, used_b, fresh, fresh_b] = *scratch;
            // Singly, with the output over the targets the second time.
            used = FitScratch{};
            local_linear_fit(w, y, h, fit, used);
            c.apply(w, y, c.from);
            DisplayCurve in_place = y;
            local_linear_fit(w, in_place, h, in_place, used);
            fresh = FitScratch{};
            local_linear_fit(w, y, h, want, fresh);
            EXPECT_EQ(std::memcmp(in_place.data(), want.data(), sizeof want), 0) << "single";
            // A pair whose second curve changes later than the first.
            w = w0, y = y0;
            used = FitScratch{}, used_b = FitScratch{};
            local_linear_fit_pair(w, y, v, z, h, fit, fit_b, used, used_b);
            c.apply(w, y, c.from);
            c.apply(v, z, std::min<std::size_t>(c.from + 40, 511));
            local_linear_fit_pair(w, y, v, z, h, fit, fit_b, used, used_b);
            fresh = FitScratch{}, fresh_b = FitScratch{};
            local_linear_fit_pair(w, y, v, z, h, want, want_b, fresh, fresh_b);
            EXPECT_EQ(std::memcmp(fit.data(), want.data(), sizeof want), 0) << "pair, first";
            EXPECT_EQ(std::memcmp(fit_b.data(), want_b.data(), sizeof want), 0) << "pair, second";
            // And a third fit that brings back the first curves.
            local_linear_fit_pair(w0, y0, v0, z0, h, fit, fit_b, used, used_b);
            fresh = FitScratch{}, fresh_b = FitScratch{};
            local_linear_fit_pair(w0, y0, v0, z0, h, want, want_b, fresh, fresh_b);
            EXPECT_EQ(std::memcmp(fit.data(), want.data(), sizeof want), 0) << "back, first";
            EXPECT_EQ(std::memcmp(fit_b.data(), want_b.data(), sizeof want), 0) << "back, second";
        }
    }
}

}  // namespace
}  // namespace korvel
