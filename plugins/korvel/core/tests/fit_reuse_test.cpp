// A fit after another of the same width shifts its running counts by the changed weights and
// makes its weight factors again only around them, and (with AVX-512) takes up the last fit's
// sums and values before the first changed term; whatever changed, it must give what a fresh
// scratch gives, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "curve_ops.h"
#include "dsp/cpu_features.h"
#include "engine_test_util.h"
#include "suppressor_state.h"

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

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first point whose terms may differ from the scratch's last sums, one point at a time: a
// changed weight, or a changed target unless the weight is zero and both targets finite.
std::size_t first_changed_term(const DisplayCurve& w, const DisplayCurve& y, const FitScratch& p) {
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const bool adds_nothing =
            w[k] == 0.0f && std::isfinite(y[k]) && std::isfinite(p.sums_for[k]);
        if (!same_bits(w[k], p.made_for[k]) || (!same_bits(y[k], p.sums_for[k]) && !adds_nothing))
            return k;
    }
    return DISPLAY_BINS;
}

// The baseline's steps and refits as detection runs them, for two channels side by side (the
// second with the first's hint too, which is for other curves): each step's hint is what the
// scans would find, and each fit with it what the same fits without hints give, and (for finite
// values) a fresh scratch.
TEST(FitReuse, StepHintsAreWhatTheScansFind) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float refit_spread;  // of the refits about the level; 0: each refit is the baseline
        bool odd_values;     // non-finite refits and levels, levels under zero weights among them
    };
    const Case cases[] = {
        {"noise", 8.0f, false},
        {"unchanging", 0.0f, false},
        {"non-finite values", 8.0f, true},
    };
    const bool hinted = dsp::cpu_has_avx512();
    auto channels = std::make_unique<std::array<ChannelScratch, 2>>();
    auto plain = std::make_unique<std::array<FitScratch, 2>>();  // the same fits without hints
    auto fresh = std::make_unique<FitScratch>();
    for (std::size_t h : {1u, 59u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "h " << h << ", " << c.name);
            testing::Noise noise{static_cast<std::uint32_t>(h) + 3};
            for (ChannelScratch& f : *channels) {
                f = ChannelScratch{};
                for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                    f.smoothed[k] = -60.0f + 20.0f * noise.next();
                    f.prominent[k] = noise.next() > -0.2f ? 1.0f : 0.0f;
                }
                if (c.odd_values) {
                    f.smoothed[40] = kNaN;
                    f.prominent[40] = 0.0f;
                    f.smoothed[41] = -kInf;
                    f.prominent[41] = 0.0f;
                    f.smoothed[300] = kInf;
                }
            }
            std::array<FitHint, 2> hints;
            auto& [a, b] = *channels;
            local_linear_fit_pair(a.prominent, a.smoothed, b.prominent, b.smoothed, h, a.baseline,
                                  b.baseline, a.fit_sums, b.fit_sums);
            *plain = {a.fit_sums, b.fit_sums};
            for (int r = -1; r < 8; ++r) {
                SCOPED_TRACE(r);
                for (std::size_t ch = 0; ch < 2; ++ch) {
                    ChannelScratch& f = (*channels)[ch];
                    hints[ch].weights = &f.level;  // a stale hint, which every step replaces
                    dsp::widest<after_refit_sse2, after_refit_avx2, after_refit_avx512>(f, r,
                                                                                        hints[ch]);
                    if (r == 7 || !hinted) {
                        EXPECT_EQ(hints[ch].weights, nullptr);
                        continue;
                    }
                    const DisplayCurve& y = r < 1 ? f.smoothed : f.targets;
                    ASSERT_EQ(hints[ch].weights, &f.weights);
                    ASSERT_EQ(hints[ch].targets, &y);
                    EXPECT_EQ(hints[ch].first_changed_term,
                              first_changed_term(f.weights, y, f.fit_sums));
                    std::uint32_t sixteens = 0;
                    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                        const bool changed = (hints[ch].changed_weights[k / 16] >> (k % 16)) & 1u;
                        EXPECT_EQ(changed, !same_bits(f.weights[k], f.fit_sums.made_for[k])) << k;
                        if (changed) sixteens |= 1u << (k / 16);
                    }
                    EXPECT_EQ(hints[ch].changed_sixteens, sixteens);
                }
                if (r == 7) break;
                for (ChannelScratch& f : *channels) {
                    // In place of the fits' values, which go elsewhere.
                    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                        f.refit[k] = c.refit_spread == 0.0f
                                         ? f.baseline[k]
                                         : f.smoothed[k] - c.refit_spread * noise.next();
                    }
                    if (c.odd_values) {
                        f.refit[7] = kNaN;
                        f.refit[200] = kInf;
                    }
                }
                const DisplayCurve& ya = r < 2 ? a.smoothed : a.targets;
                const DisplayCurve& yb = r < 2 ? b.smoothed : b.targets;
                auto& [plain_a, plain_b] = *plain;
                DisplayCurve fit_a, fit_b, want_a, want_b;
                if (r % 2 == 0) {
                    local_linear_fit_pair(a.weights, ya, b.weights, yb, h, fit_a, fit_b, a.fit_sums,
                                          b.fit_sums, &hints[0], &hints[0]);
                    local_linear_fit_pair(a.weights, ya, b.weights, yb, h, want_a, want_b, plain_a,
                                          plain_b);
                } else {
                    local_linear_fit(a.weights, ya, h, fit_a, a.fit_sums, &hints[0]);
                    local_linear_fit(b.weights, yb, h, fit_b, b.fit_sums, &hints[0]);
                    local_linear_fit(a.weights, ya, h, want_a, plain_a);
                    local_linear_fit(b.weights, yb, h, want_b, plain_b);
                }
                EXPECT_EQ(std::memcmp(fit_a.data(), want_a.data(), sizeof want_a), 0) << "first";
                EXPECT_EQ(std::memcmp(fit_b.data(), want_b.data(), sizeof want_b), 0) << "second";
                if (c.odd_values) continue;  // NaN signs may differ from a fresh scratch's
                *fresh = FitScratch{};
                local_linear_fit(a.weights, ya, h, want_a, *fresh);
                EXPECT_EQ(std::memcmp(fit_a.data(), want_a.data(), sizeof want_a), 0) << "fresh";
            }
        }
    }
}

}  // namespace
}  // namespace korvel
