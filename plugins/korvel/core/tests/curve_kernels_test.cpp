// The fast curve kernels (wider instruction sets, the fit done inside the loop of its running
// sums) against plain forms kept here as references, bit for bit, over awkward inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "curve_ops.h"
#include "display_map.h"
#include "dsp/cpu_features.h"
#include "dsp/numeric.h"
#include "engine_test_util.h"
#include "korvel/static_cut.h"
#include "korvel/suppressor.h"
#include "log_exp.h"
#include "suppressor_state.h"

namespace korvel {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Equal bits, or both NaN.
bool same_value(float a, float b) {
    // memcmp tells −0 from +0, and the isnan test lets any two NaNs match whatever their payloads.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The local linear fit in index order, one point at a time: running sums added point by point,
// each window's sums the difference of the sums at its clipped ends.
DisplayCurve reference_fit(const DisplayCurve& w, const DisplayCurve& y, std::size_t h) {
    // Windows reaching past the axis clip to all 512 points, so h = 900 gives the same fit as 511.
    h = std::min<std::size_t>(h, 511);
    // Each prefix sum at k + 1 covers points 0..k, so a window's sum is sums[end] − sums[lo]. The
    // position moments count a point only by presence, while sy and sxy scale by the weight
    // itself.
    std::vector<std::int32_t> n(513), sx(513), sxx(513);
    std::vector<double> sy(513), sxy(513);
    for (std::size_t k = 0; k < 512; ++k) {
        // −0.0 equals 0, so a −0 weight is off; NaN differs from 0, so it counts as on.
        const std::int32_t on = w[k] != 0.0f ? 1 : 0;
        const std::int32_t x = static_cast<std::int32_t>(k);
        n[k + 1] = n[k] + on;
        sx[k + 1] = sx[k] + on * x;
        // The largest value, the sum of k² for k below 512, is 44,608,256, which fits in int32.
        sxx[k + 1] = sxx[k] + on * x * x;
        sy[k + 1] = sy[k] + static_cast<double>(w[k]) * static_cast<double>(y[k]);
        sxy[k + 1] = sxy[k] + static_cast<double>(w[k]) *
                                  (static_cast<double>(k) * static_cast<double>(y[k]));
    }
    // The slope limit is a float constant, widened so the clip compares in double as the vector
    // code does.
    const double limit = static_cast<double>(0.23403016f);
    DisplayCurve fit;
    for (std::size_t k = 0; k < 512; ++k) {
        const std::size_t lo = k > h ? k - h : 0;
        const std::size_t end = std::min<std::size_t>(k + h, 511) + 1;
        const double wn = static_cast<double>(n[end] - n[lo]);
        const double wx = static_cast<double>(sx[end] - sx[lo]);
        const double wxx = static_cast<double>(sxx[end] - sxx[lo]);
        // d is wn times the weighted variance of the positions. A window with a single weighted
        // point has d = 0 and gets no slope. Fully weighted at k = 5 with h = 1 gives wn 3, wx 15,
        // wxx 77 and d = 6.
        const double d = wn * wxx - wx * wx;
        const bool sloped = d > 1e-6 * (wn * wn);
        const bool empty = wn < 1.0;
        const double dd = sloped ? d : 1.0;
        // A single division serves both cases: when sloped, inv = 1/(wn·d), so inv_d = 1/d and
        // inv_n = 1/wn. Otherwise dd = 1 and inv_d is 0.
        const double inv = 1.0 / (wn * dd);
        const double inv_d = sloped ? wn * inv : 0.0;
        const double inv_n = empty ? 0.0 : dd * inv;
        const double wy = sy[end] - sy[lo];
        const double wxy = sxy[end] - sxy[lo];
        // This is the least-squares slope (wn·wxy − wx·wy)/d, written in the factored form of the
        // vector code.
        const double raw = (wn * inv_d) * wxy - (wx * inv_d) * wy;
        // The clip of the vector code: max(raw, -limit) then min(., limit), NaN going to the limit.
        const double above = raw > -limit ? raw : -limit;
        const double slope = above < limit ? above : limit;
        // The fit is the mean of y plus the slope times the distance from the mean position.
        const double line = inv_n * wy + slope * (static_cast<double>(k) - wx * inv_n);
        // A window with no weighted point leaves the input value as it is.
        fit[k] = empty ? y[k] : static_cast<float>(line);
    }
    return fit;
}

struct Curves {
    const char* name;
    DisplayCurve w, y;
};

std::vector<Curves> awkward_curves() {
    // A fixed seed, so each case is the same on every run.
    testing::Noise noise{2024};
    auto binary = [&](float share) {
        DisplayCurve w;
        // The weights are only 0 or 1; share sets how readily a point is weighted.
        for (float& v : w) v = noise.next() * 0.5f + 0.5f < share ? 1.0f : 0.0f;
        return w;
    };
    auto levels = [&](float low, float high) {
        DisplayCurve y;
        for (float& v : y) v = low + (high - low) * (noise.next() * 0.5f + 0.5f);
        return y;
    };
    // Magnitudes spread over a given number of binades, signs mixed.
    auto binades = [&](int count) {
        DisplayCurve y;
        for (std::size_t k = 0; k < 512; ++k) {
            // The exponent cycles through 0..count as k·7 mod (count + 1), scaled down by 2⁻⁶.
            // Every third point is negative.
            const int e = static_cast<int>(k * 7 % static_cast<std::size_t>(count + 1));
            const float m = 1.0f + 0.5f * (noise.next() * 0.5f + 0.5f);
            y[k] = (k % 3 == 0 ? -1.0f : 1.0f) * std::ldexp(m, e - 6);
        }
        // These two pin the smallest and largest magnitudes, −2⁻⁶ and 1.9·2^(count−6), so the full
        // span is always present.
        y[5] = -std::ldexp(1.0f, -6);
        y[9] = std::ldexp(1.9f, count - 6);
        return y;
    };
    std::vector<Curves> c;
    c.push_back({"levels", binary(0.6f), levels(-90.0f, -10.0f)});
    c.push_back({"12 binades", binary(0.7f), binades(12)});
    c.push_back({"13 binades", binary(0.7f), binades(13)});
    c.push_back({"40 binades", binary(0.7f), binades(40)});
    {
        Curves z{"signed zeros", binary(0.5f), levels(-3.0f, 3.0f)};
        for (std::size_t k = 0; k < 512; k += 3) z.y[k] = k % 2 ? 0.0f : -0.0f;
        // −0 weights, which the reference treats as unweighted.
        for (std::size_t k = 1; k < 512; k += 7) z.w[k] = -0.0f;
        c.push_back(z);
    }
    {
        Curves z{"non-finite unweighted", binary(0.5f), levels(-60.0f, 0.0f)};
        // The infinities and NaNs sit only where the weight is 0. Since 0·∞ and 0·NaN are NaN, the
        // running sums beyond them carry NaN, and the kernels must match that.
        for (std::size_t k = 0; k < 512; k += 50) {
            z.w[k] = 0.0f;
            z.y[k] = k % 100 ? kInf : kNaN;
        }
        c.push_back(z);
    }
    {
        Curves z{"non-finite weighted", binary(0.5f), levels(-60.0f, 0.0f)};
        z.w[100] = z.w[300] = 1.0f;
        z.y[100] = -kInf;
        z.y[300] = kNaN;
        c.push_back(z);
    }
    {
        Curves z{"non-binary weights", binary(0.5f), levels(-60.0f, 0.0f)};
        // Weights other than 0 and 1 count once in the position moments but scale the value sums
        // by their size.
        for (std::size_t k = 0; k < 512; k += 9) z.w[k] = 0.25f + static_cast<float>(k % 4);
        z.w[200] = -1.0f;
        z.w[201] = kNaN;
        c.push_back(z);
    }
    {
        // With every weight 0, every window is empty and the fit must return y unchanged.
        Curves z{"no weight", DisplayCurve{}, levels(-60.0f, 0.0f)};
        c.push_back(z);
    }
    {
        Curves z{"all weighted", filled_curve(1.0f), levels(-30.0f, -20.0f)};
        c.push_back(z);
    }
    return c;
}

TEST(CurveKernels, FitsMatchTheIndexOrderReference) {
    const std::vector<Curves> curves = awkward_curves();
    // One scratch for the single fit and one for each channel of the paired fit.
    auto scratch = std::make_unique<std::array<FitScratch, 3>>();
    // The widths run from none, through the edges 510 and 511, to 900, past the axis.
    for (std::size_t h : {0u, 1u, 2u, 59u, 256u, 510u, 511u, 900u}) {
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const Curves& a = curves[i];
            // Each case is paired with the one three places on, so the paired fit also meets mixed
            // kinds of input.
            const Curves& b = curves[(i + 3) % curves.size()];
            SCOPED_TRACE(::testing::Message() << "h " << h << ", " << a.name << " / " << b.name);
            const DisplayCurve want_a = reference_fit(a.w, a.y, h);
            const DisplayCurve want_b = reference_fit(b.w, b.y, h);
            DisplayCurve single, pair_a, pair_b;
            local_linear_fit(a.w, a.y, h, single, (*scratch)[0]);
            local_linear_fit_pair(a.w, a.y, b.w, b.y, h, pair_a, pair_b, (*scratch)[1],
                                  (*scratch)[2]);
            for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                ASSERT_TRUE(same_value(single[k], want_a[k])) << k << ": " << single[k];
                ASSERT_TRUE(same_value(pair_a[k], want_a[k])) << k << ": " << pair_a[k];
                ASSERT_TRUE(same_value(pair_b[k], want_b[k])) << k << ": " << pair_b[k];
            }
        }
    }
}

// The box means' last stage in every instruction set, over sums that include NaN and totals of
// either sign, zero among them.
TEST(CurveKernels, WindowMeansAreTheSameInEveryInstructionSet) {
    if (!dsp::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 here";
    testing::Noise noise{31};
    // 1535 entries, of noisy sums scaled to ±100.
    std::vector<double> sums(512 + 2 * 511 + 1);
    for (double& v : sums) v = 100.0 * noise.next();
    sums[40] = std::numeric_limits<double>::quiet_NaN();
    // Equal entries give differences of exactly zero, as +0 from 5 − 5 and from −0 − −0.
    sums[200] = sums[203] = 5.0;
    sums[300] = sums[305] = -0.0;
    for (std::size_t h : {1u, 2u, 59u, 256u, 511u}) {
        SCOPED_TRACE(h);
        DisplayCurve narrow, wide;
        // The whole axis is computed in each set.
        window_means_sse2(sums.data(), h, 0, DISPLAY_BINS, narrow.data());
        window_means_avx2(sums.data(), h, 0, DISPLAY_BINS, wide.data());
        EXPECT_EQ(std::memcmp(narrow.data(), wide.data(), sizeof narrow), 0);
        if (dsp::cpu_has_avx512()) {
            DisplayCurve widest;
            window_means_avx512(sums.data(), h, 0, DISPLAY_BINS, widest.data());
            EXPECT_EQ(std::memcmp(widest.data(), wide.data(), sizeof wide), 0);
            window_means_avx512(sums.data(), h, 100, 204, widest.data());  // eight, and four
            EXPECT_EQ(std::memcmp(widest.data(), wide.data(), sizeof wide), 0);
        }
        // The copy starts from the AVX2 result and only points 100..203 are rewritten, so a match
        // shows both equal values inside and nothing written outside.
        DisplayCurve part = wide;
        window_means_sse2(sums.data(), h, 100, 204, part.data());
        EXPECT_EQ(std::memcmp(part.data(), wide.data(), sizeof part), 0);
    }
}

// Peak bridging as one scan: each peak found in level joins the previous one where it lies within
// that one's reach, the dips between lifted to the line.
DisplayCurve reference_bridge(const DisplayCurve& l, const BridgeDistance& reach) {
    // Points that are not lifted keep their own level.
    DisplayCurve b = l;
    bool have_previous = false;
    std::size_t p = 0;
    // A peak is at least its left neighbour and above its right, so on a plateau only its last
    // point can be one; NaN compares false and is never a peak.
    for (std::size_t k = 1; k < 511; ++k) {
        if (!(l[k] >= l[k - 1] && l[k] > l[k + 1])) continue;
        // The reach is read at the earlier peak, and a gap exactly equal to it still bridges.
        if (have_previous && k - p <= reach[p]) {
            for (std::size_t j = p + 1; j < k; ++j) {
                const float line =
                    l[p] + (static_cast<float>(j - p) / static_cast<float>(k - p)) * (l[k] - l[p]);
                if (line > b[j]) b[j] = line;
            }
        }
        // Every peak becomes the previous one, whether or not it was bridged to.
        p = k;
        have_previous = true;
    }
    return b;
}

TEST(CurveKernels, BridgingMatchesTheScanReference) {
    const BridgeDistance reach = bridge_distance();
    BridgeDistance far_reach;
    // A reach of 600 exceeds the axis, so each consecutive pair of peaks is bridged.
    far_reach.fill(600);
    testing::Noise noise{55};
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        DisplayCurve l;
        for (std::size_t k = 0; k < 512; ++k) {
            l[k] = -60.0f + 10.0f * std::sin(0.05f * static_cast<float>(k)) +
                   (run % 2 ? 8.0f : 1.0f) * noise.next();
            // Levels of far different sizes, whose lines round past their end peaks.
            if (run >= 6) l[k] = 1000.0f * noise.next() * noise.next() * noise.next();
        }
        if (run >= 2) {
            for (std::size_t k = 200; k < 230; ++k) l[k] = -40.0f;  // a plateau
            // Peaks near the top end, and l[1], at the lowest index a peak may take.
            l[505] = l[506] = l[507] = l[509] = -10.0f;             // peaks by the top end
            l[1] = -5.0f;
        }
        if (run >= 4) {
            l[300] = kNaN;
            l[350] = kInf;
            l[351] = -kInf;
            l[100] = -0.0f;
            l[101] = 0.0f;
        }
        for (const BridgeDistance* r : {&reach, static_cast<const BridgeDistance*>(&far_reach)}) {
            const DisplayCurve want = reference_bridge(l, *r);
            DisplayCurve got, in_place = l;
            // Run once into a separate curve and once in place, to show the output may alias the
            // input.
            bridge_peaks(l, *r, got);
            bridge_peaks(in_place, *r, in_place);
            for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                ASSERT_TRUE(same_value(got[k], want[k])) << k << ": " << got[k] << " " << want[k];
                ASSERT_TRUE(same_value(in_place[k], want[k])) << k;
            }
        }
    }
}

// Every step between refits in every instruction set, on curves that include non-finite refits.
TEST(CurveKernels, RefitStepsAreTheSameInEveryInstructionSet) {
    if (!dsp::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 here";
    // The scratch is made with make_unique and copied for each set, so every run starts from the
    // same curves.
    auto start = std::make_unique<ChannelScratch>();
    testing::Noise noise{8};
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        start->smoothed[k] = -60.0f + 20.0f * noise.next();
        start->baseline[k] = -62.0f + 20.0f * noise.next();
        start->refit[k] = -61.0f + 20.0f * noise.next();
        start->prominent[k] = noise.next() > 0.0f ? 1.0f : 0.0f;
        // Weights and targets start at 7, so any point a step leaves untouched still compares
        // equal.
        start->weights[k] = start->targets[k] = 7.0f;
    }
    start->refit[3] = kNaN;
    start->refit[200] = kInf;
    start->refit[201] = -kInf;
    start->baseline[50] = -0.0f;
    start->smoothed[51] = kNaN;
    // r covers −1, before the first refit, through 7, after the last.
    for (int r = -1; r < 8; ++r) {
        SCOPED_TRACE(r);
        auto narrow = std::make_unique<ChannelScratch>(*start);
        FitHint hint;
        after_refit_sse2(*narrow, r, hint);
        std::vector<void (*)(ChannelScratch&, int, FitHint&)> wider = {after_refit_avx2};
        if (dsp::cpu_has_avx512()) wider.push_back(after_refit_avx512);
        for (auto step : wider) {
            auto wide = std::make_unique<ChannelScratch>(*start);
            step(*wide, r, hint);
            // Only the three curves the steps write are compared, bit for bit.
            for (auto member :
                 {&ChannelScratch::baseline, &ChannelScratch::weights, &ChannelScratch::targets}) {
                EXPECT_EQ(std::memcmp(((*narrow).*member).data(), ((*wide).*member).data(),
                                      sizeof(DisplayCurve)),
                          0);
            }
        }
    }
}

// The one-pass level in dB against its three steps, in every instruction set, over powers that
// include the floor's edge, zeros, negatives, subnormals, infinity and NaN.
TEST(CurveKernels, LevelInDecibelsIsItsThreeSteps) {
    // The powers lie around the 1e-30 floor and also include zeros, negatives, a subnormal,
    // infinities and NaN.
    std::vector<float> power = {1e-30f,         0x1.fffffep-100f,
                                1.0000001e-30f, 0.0f,
                                -0.0f,          -1.0f,
                                1e-40f,         1.0f,
                                3.0f,           1e30f,
                                kInf,           kNaN,
                                -kInf,          1e-16f,
                                1e-17f,         0.5f};
    testing::Noise noise{3};
    while (power.size() < 64 + 3) power.push_back(std::exp2(60.0f * noise.next()));
    std::vector<float> want(power.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        // 10·log10(1e-16) is −160, so every power below 1e-16, including 0 and negatives lifted to
        // 1e-30, ends at −160 dB. NaN survives both std::max calls because NaN < x is false.
        want[i] = std::max(10.0f * log10_single(std::max(power[i], 1e-30f)), -160.0f);
    }
    std::vector<float> out(power.size());
    level_db_single(power.data(), out.data(), power.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        EXPECT_TRUE(same_value(out[i], want[i])) << power[i];
        EXPECT_TRUE(same_value(level_db_single(power[i]), want[i])) << power[i];
    }
    std::vector<float> narrow(power.size()), wide(power.size());
    // The vector forms return how many leading values they covered, and only those are checked.
    const std::size_t n4 = level_db_single_sse2(power.data(), narrow.data(), power.size());
    for (std::size_t i = 0; i < n4; ++i) EXPECT_TRUE(same_value(narrow[i], want[i])) << power[i];
    if (dsp::cpu_has_avx2()) {
        const std::size_t n8 = level_db_single_avx2(power.data(), wide.data(), power.size());
        for (std::size_t i = 0; i < n8; ++i) EXPECT_TRUE(same_value(wide[i], want[i])) << power[i];
    }
    if (dsp::cpu_has_avx512()) {
        const std::size_t n16 = level_db_single_avx512(power.data(), wide.data(), power.size());
        for (std::size_t i = 0; i < n16; ++i) EXPECT_TRUE(same_value(wide[i], want[i])) << power[i];
    }
}

// Two channels' box means in one pass against one at a time, over widths from none to past the
// axis, in place and not, with negatives, NaN, infinity and -0 in either curve.
TEST(CurveKernels, PairedBoxMeansAreTwoSingleOnes) {
    testing::Noise noise{31};
    DisplayCurve a, b;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        a[k] = std::exp2(40.0f * noise.next());
        b[k] = std::exp2(40.0f * noise.next());
    }
    DisplayCurve odd_a = a, odd_b = b;
    odd_a[3] = -2.0f;
    odd_a[100] = kNaN;
    odd_b[7] = kInf;
    odd_b[8] = -0.0f;
    odd_b[511] = -1e30f;
    // Once on clean curves and once with a negative, a NaN, an infinity, a −0 and a large
    // negative.
    for (const auto& [va, vb] : {std::pair{a, b}, std::pair{odd_a, odd_b}}) {
        // Widths from 0 through the axis edges to 600, past the axis.
        for (std::size_t h : {0u, 1u, 2u, 5u, 59u, 510u, 511u, 600u}) {
            SCOPED_TRACE(h);
            DisplayCurve want_a, want_b, got_a, got_b;
            box_mean(va, h, want_a);
            box_mean(vb, h, want_b);
            box_mean_pair(va, vb, h, got_a, got_b);
            DisplayCurve in_a = va, in_b = vb;
            // Both outputs alias their inputs here.
            box_mean_pair(in_a, in_b, h, in_a, in_b);
            for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                ASSERT_TRUE(same_value(got_a[k], want_a[k])) << k;
                ASSERT_TRUE(same_value(got_b[k], want_b[k])) << k;
                ASSERT_TRUE(same_value(in_a[k], want_a[k])) << k;
                ASSERT_TRUE(same_value(in_b[k], want_b[k])) << k;
            }
        }
    }
}

// The demand of a channel in both instruction sets against the scalar static cut and keep_max,
// point by point, over levels and baselines that cross the floor, the knee's edges and the
// depth, with NaN, infinities and -0, sounding and silent, for both knees.
TEST(CurveKernels, DemandIsTheStaticCutAtEveryPoint) {
    // The engine's internals are written directly through a const_cast so the curves can be
    // arranged by hand.
    auto engine = std::move(Suppressor::create(48000.0f, 2).value());
    SuppressorState& s = const_cast<SuppressorState&>(engine->state());
    testing::Noise noise{21};
    // Channel 1 is the one driven, not 0.
    ChannelScratch& c = s.frame.channel[1];
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        c.smoothed[k] = -70.0f + 65.0f * noise.next();
        c.baseline[k] = c.smoothed[k] - 12.0f * noise.next() - 6.0f;
        c.prominent[k] = noise.next() > -0.3f ? 1.0f : 0.0f;
        s.focus_db[k] = 3.0f * noise.next();
        s.tone_mask[k] = noise.next() > 0.0f ? 0.5f + 0.5f * noise.next() : 0.0f;
        s.snapshot.smoothed_db[k] = -75.0f + 70.0f * noise.next();
        s.snapshot.baseline_db[k] = -75.0f + 70.0f * noise.next();
        s.frame.excess_max[k] = 6.0f + 6.0f * noise.next();
        s.target_cut[k] = 4.0f + 4.0f * noise.next();
    }
    // −130 and −129.99 straddle the level floor of the check below: −130 is skipped and −129.99 is
    // counted.
    const float odd[] = {kNaN, kInf, -kInf, -0.0f, -130.0f, -129.99f};
    for (std::size_t i = 0; i < std::size(odd); ++i) {
        c.smoothed[10 + i] = odd[i];
        c.baseline[30 + i] = odd[i];
        s.snapshot.smoothed_db[50 + i] = odd[i];
        s.frame.excess_max[70 + i] = odd[i];
        s.target_cut[90 + i] = odd[i];
        s.focus_db[110 + i] = odd[i];
        c.prominent[10 + i] = c.prominent[30 + i] = 1.0f;
        // The levels here are well above this baseline, so the result turns on the floor and knee,
        // as the trailing comment says.
        c.baseline[10 + i] = -150.0f;  // so that the floor decides
    }
    c.prominent[7] = kNaN;  // counts as prominent, as a nonzero weight does
    // −0 equals 0, so this point counts as not prominent.
    c.prominent[8] = -0.0f;

    struct Saved {
        DisplayCurve shown_level, shown_baseline, excess, target;
    };
    // The demand only folds values into these four curves, so each knee and silence case restores
    // them from the same start.
    auto save = [&] {
        return Saved{s.snapshot.smoothed_db, s.snapshot.baseline_db, s.frame.excess_max,
                     s.target_cut};
    };
    auto restore = [&](const Saved& v) {
        s.snapshot.smoothed_db = v.shown_level;
        s.snapshot.baseline_db = v.shown_baseline;
        s.frame.excess_max = v.excess;
        s.target_cut = v.target;
    };
    auto same_curve = [](const DisplayCurve& a, const DisplayCurve& b) {
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            if (!same_value(a[k], b[k])) return ::testing::AssertionFailure() << "point " << k;
        }
        return ::testing::AssertionSuccess();
    };
    const Saved start = save();
    for (const Knee knee : {Knee::Soft, Knee::Hard}) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "knee " << static_cast<int>(knee) << ", silent " << silent);
            s.settings.knee = knee;
            s.settings.ratio = 4.0f;
            s.settings.depth = 9.0f;
            s.settings.threshold = -3.0f;
            s.frame.silent = silent;
            Saved want = start;
            // Both shown curves take in every point, even when silent. The cut applies only to
            // sounding, prominent points whose level is above −130; !(l > −130) also skips NaN
            // levels.
            for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                const float l = c.smoothed[k];
                const float b = c.baseline[k];
                want.shown_level[k] = dsp::keep_max(want.shown_level[k], l);
                want.shown_baseline[k] = dsp::keep_max(want.shown_baseline[k], b);
                if (silent || !(l > -130.0f) || c.prominent[k] == 0.0f) continue;
                const float e = l - b;
                // For example, an excess of 10 dB with focus 0 and threshold −3 passes 13 dB to
                // static_cut_db.
                const float cut = static_cut_db((s.focus_db[k] + e) - s.settings.threshold, knee,
                                                s.settings.ratio, s.settings.depth);
                want.excess[k] = dsp::keep_max(want.excess[k], e);
                // The tone mask scales the cut down, so a mask of 0.5 halves it.
                want.target[k] = dsp::keep_max(want.target[k], (1.0f - s.tone_mask[k]) * cut);
            }
            // Only SSE2 runs when AVX2 is absent.
            const bool wide = dsp::cpu_has_avx2();
            for (int set = 0; set < (wide ? 2 : 1); ++set) {
                SCOPED_TRACE(set == 0 ? "SSE2" : "AVX2");
                restore(start);
                (set == 0 ? demand_channel_sse2 : demand_channel_avx2)(s, 1);
                EXPECT_TRUE(same_curve(s.snapshot.smoothed_db, want.shown_level));
                EXPECT_TRUE(same_curve(s.snapshot.baseline_db, want.shown_baseline));
                EXPECT_TRUE(same_curve(s.frame.excess_max, want.excess));
                EXPECT_TRUE(same_curve(s.target_cut, want.target));
            }
        }
    }
}

// The frame's measurement and resynthesis in every instruction set, from the same state of an
// engine that has run a while on noise with a resonance (so the cut is not zero), at the
// smallest and the largest transform, with the band cutting into the spectrum at both ends or
// taking all of it; at 44.1 kHz the widest display points sum 13 bins, past a whole number of
// fours. The resynthesis runs on the engine's cut and on one that cuts at every point, up to the
// last.
TEST(CurveKernels, MeasureAndResynthesisAreTheSameInEveryInstructionSet) {
    if (!dsp::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 here";
    using Measure = void (*)(SuppressorState&, std::size_t);
    using Resynthesise = void (*)(SuppressorState&);
    std::vector<Measure> measures = {measure_channel_sse2, measure_channel_avx2};
    std::vector<Resynthesise> resyntheses = {resynthesise_sse2, resynthesise_avx2};
    if (dsp::cpu_has_avx512()) {
        measures.push_back(measure_channel_avx512);
        resyntheses.push_back(resynthesise_avx512);
    }
    const std::size_t sets = measures.size();
    struct Case {
        float rate, low, high;
    };
    // The cases cover the smallest and largest transforms, 44.1 kHz for its 13-bin points, and a
    // band that takes the whole spectrum.
    for (const Case c : {Case{44100.0f, 300.0f, 9000.0f}, Case{48000.0f, 300.0f, 9000.0f},
                         Case{192000.0f, 300.0f, 9000.0f}, Case{48000.0f, 20.0f, 20000.0f}}) {
        const float rate = c.rate;
        SCOPED_TRACE(rate);
        SCOPED_TRACE(c.high);
        Settings settings;
        settings.low = c.low;
        settings.high = c.high;
        auto engine = testing::make_engine(rate, 2, settings);
        SuppressorState& s = const_cast<SuppressorState&>(engine->state());
        testing::Noise noise{41};
        for (std::size_t t = 0; t < static_cast<std::size_t>(rate / 4); ++t) {
            // A 2.5 kHz tone, opposite in sign in the two channels, over a quarter second of quiet
            // noise.
            const float tone = 0.5f * std::sin(6.2831853f * 2500.0f * static_cast<float>(t) / rate);
            engine->process_sample(0.1f * noise.next() + tone, 0.1f * noise.next() - tone, false);
        }
        for (std::size_t i = 0; i < 5; ++i) engine->process_sample(noise.next(), 0.0f, false);
        // The test needs a cut above 1 dB somewhere, or the resynthesis comparison would prove
        // little.
        ASSERT_GT(*std::max_element(s.snapshot.cut_db.begin(), s.snapshot.cut_db.end()), 1.0f);

        const std::size_t bins = s.fft_size / 2 + 1;
        auto spectrum = [&](std::size_t ch) {
            // The complex bins are read as interleaved float pairs: 2·bins floats.
            const float* p = reinterpret_cast<const float*>(s.fft_buffer[ch].data());
            return std::vector<float>(p, p + 2 * bins);
        };
        auto set_spectrum = [&](std::size_t ch, const std::vector<float>& v) {
            std::memcpy(reinterpret_cast<float*>(s.fft_buffer[ch].data()), v.data(),
                        v.size() * sizeof(float));
        };
        auto same_floats = [](const std::vector<float>& a, const std::vector<float>& b) {
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!same_value(a[i], b[i])) return ::testing::AssertionFailure() << "at " << i;
            }
            return ::testing::AssertionSuccess();
        };

        // Measurement: spectra, display powers and the frame's largest power.
        std::vector<std::array<std::vector<float>, 2>> measured(sets);
        std::vector<std::array<DisplayCurve, 2>> powers(sets);
        std::vector<DisplayCurve> largest(sets);
        for (std::size_t set = 0; set < sets; ++set) {
            for (std::size_t ch = 0; ch < 2; ++ch) {
                // Powers past the measured bins are stale; as NaN, any that a point took in would
                // show.
                std::fill(s.bin_power.begin(), s.bin_power.end(),
                          std::numeric_limits<float>::quiet_NaN());
                // Each set measures the same ring contents in turn.
                measures[set](s, ch);
                measured[set][ch] = spectrum(ch);
                powers[set][ch] = s.frame.channel[ch].power;
            }
            // frame.scratch holds the frame's largest power, as the comment above the loop says.
            largest[set] = s.frame.scratch;
        }
        for (std::size_t set = 1; set < sets; ++set) {
            SCOPED_TRACE(set);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                EXPECT_TRUE(same_floats(measured[0][ch], measured[set][ch]));
                EXPECT_EQ(
                    std::memcmp(powers[0][ch].data(), powers[set][ch].data(), sizeof(DisplayCurve)),
                    0);
            }
            EXPECT_EQ(std::memcmp(largest[0].data(), largest[set].data(), sizeof(DisplayCurve)), 0);
        }

        // Resynthesis: the accumulated output from the same spectra and cut.
        const std::vector<float> start_acc[2] = {s.output_accumulator[0], s.output_accumulator[1]};
        for (const bool everywhere : {false, true}) {
            SCOPED_TRACE(everywhere);
            if (everywhere) {
                for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                    // A cut from 0.5 to 8.64 dB (0.5 + 0.37·22) at every point, including the
                    // last.
                    s.snapshot.cut_db[k] = 0.5f + 0.37f * static_cast<float>(k % 23);
                }
            }
            std::vector<std::array<std::vector<float>, 2>> out(sets);
            for (std::size_t set = 0; set < sets; ++set) {
                for (std::size_t ch = 0; ch < 2; ++ch) {
                    // Every set starts from set 0's spectra, so any difference can only come from
                    // the resynthesis.
                    set_spectrum(ch, measured[0][ch]);
                    s.output_accumulator[ch] = start_acc[ch];
                }
                resyntheses[set](s);
                for (std::size_t ch = 0; ch < 2; ++ch) out[set][ch] = s.output_accumulator[ch];
            }
            for (std::size_t ch = 0; ch < 2; ++ch) {
                for (std::size_t set = 1; set < sets; ++set) {
                    EXPECT_TRUE(same_floats(out[0][ch], out[set][ch])) << set;
                }
                // The output must differ from the start, or the resynthesis wrote nothing.
                EXPECT_FALSE(same_floats(out[0][ch], start_acc[ch]));
            }
        }
    }
}

}  // namespace
}  // namespace korvel
