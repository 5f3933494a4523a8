/*
 * Tests the display-curve operations against brute-force versions written out here: the windowed
 * mean and maximum, the weighted local linear fit with its limited slope, and the joining of
 * peaks. Each window is centred on a bin with half-width h and clipped at the curve's ends by
 * lo_of and hi_of. Many checks compare bits with memcmp, so they hold the SSE2, AVX2 and AVX-512
 * paths to local_linear_fit, paired fits to single ones, and reused scratch to fresh scratch. A
 * fit first fills running sums in a FitScratch, which the weight-factor and point steps then read.
 * The instruction-set tests skip on machines without AVX2.
 */
#include "curve_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "dsp/cpu_features.h"
#include "engine_test_util.h"

namespace korvel {
namespace {

// Fills every bin with offset plus scale times the next noise value, so a given seed always yields
// the same curve.
DisplayCurve random_curve(std::uint32_t seed, float scale, float offset) {
    testing::Noise noise{seed};
    DisplayCurve c;
    for (float& v : c) v = offset + scale * noise.next();
    return c;
}

// Lower end of the window around k, clipped at 0, for example k = 1, h = 3 gives 0.
std::size_t lo_of(std::size_t k, std::size_t h) {
    return k > h ? k - h : 0;
}
// Upper end of the window, clipped at index 511, for example k = 510, h = 3 gives 511; with h =
// 700 every window spans the whole curve.
std::size_t hi_of(std::size_t k, std::size_t h) {
    return std::min<std::size_t>(511, k + h);
}

TEST(CurveOps, WindowOperationsMatchBruteForce) {
    for (std::size_t h : {0u, 1u, 3u, 59u, 256u, 700u}) {
        SCOPED_TRACE(h);
        const DisplayCurve v = random_curve(7 + h, 40.0f, -60.0f);
        // The brute-force mean below has no floor at zero, so the mean is checked on a curve
        // offset upward by 1.
        const DisplayCurve positive = random_curve(11 + h, 1.0f, 1.0f);
        DisplayCurve mean, max;
        box_mean(positive, h, mean);
        window_max(v, h, max);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            double sum = 0.0;
            float m = v[lo_of(k, h)];
            for (std::size_t j = lo_of(k, h); j <= hi_of(k, h); ++j) {
                sum += positive[j];
                m = std::max(m, v[j]);
            }
            // Points in the clipped window, for example k = 0, h = 3 gives 4.
            const double n = static_cast<double>(hi_of(k, h) - lo_of(k, h) + 1);
            ASSERT_NEAR(mean[k], sum / n, 1e-6) << k;
            ASSERT_EQ(max[k], m) << k;
        }
    }
}

TEST(CurveOps, BoxMeanFloorsAtZeroAndMayAlias) {
    DisplayCurve v = random_curve(3, 1.0f, 0.0f);
    const DisplayCurve original = v;
    DisplayCurve zero_width;
    // With h = 0 each window is one point, so the result shows the floor: negative inputs come out
    // as 0.
    box_mean(v, 0, zero_width);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        ASSERT_EQ(zero_width[k], std::max(original[k], 0.0f));
    }
    DisplayCurve separate;
    box_mean(original, 5, separate);
    // Input and output are the same array here and must still match the separate-output result.
    box_mean(v, 5, v);
    EXPECT_EQ(v, separate);
    for (float m : v) ASSERT_GE(m, 0.0f);
}

TEST(CurveOps, WindowMaxOfPlateaus) {
    DisplayCurve v;
    v.fill(1.0f);
    v[100] = 5.0f;
    v[101] = 5.0f;
    DisplayCurve max;
    window_max(v, 10, max);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        // With h = 10 a window reaches bin 100 or 101 exactly when its centre lies in 90..111.
        ASSERT_EQ(max[k], k >= 90 && k <= 111 ? 5.0f : 1.0f) << k;
    }
}

// Ties keep the last of equal values, so +0 and -0 come out as the window's last zero; infinite
// values take part like any other; a NaN curve still gives every finite window its maximum.
TEST(CurveOps, WindowMaxKeepsTheLastOfEqualValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float pool[] = {0.0f, -0.0f, 1.0f, -inf, inf, -3.0f};
    for (std::size_t h : {0u, 1u, 2u, 5u, 76u, 256u, 511u}) {
        SCOPED_TRACE(h);
        DisplayCurve v;
        // Own linear congruential generator, so the sequence is fixed for each h.
        std::uint32_t state = 99 + static_cast<std::uint32_t>(h);
        for (float& x : v) {
            state = state * 1664525u + 1013904223u;
            // pick runs 0..39: values 0..29 give +0 or -0, 30..35 give -1, and 36..39 give 1,
            // -inf, +inf or -3, so ties between zeros dominate.
            const std::uint32_t pick = (state >> 16) % 40;
            x = pick < 36 ? pool[pick % 2] - (pick < 30 ? 0.0f : 1.0f) : pool[2 + pick % 4];
        }
        DisplayCurve max;
        window_max(v, h, max);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            float m = v[lo_of(k, h)];
            // Taking v[j] when equal makes the last of equal values win, and memcmp then checks
            // the sign of a winning zero.
            for (std::size_t j = lo_of(k, h); j <= hi_of(k, h); ++j) m = v[j] >= m ? v[j] : m;
            ASSERT_EQ(std::memcmp(&max[k], &m, sizeof m), 0) << k;
        }
    }
    // The NaN at bin 300 is far from the window 97..103 checked below.
    DisplayCurve v = random_curve(5, 10.0f, 0.0f);
    v[300] = std::numeric_limits<float>::quiet_NaN();
    DisplayCurve max;
    window_max(v, 3, max);
    EXPECT_EQ(max[100], std::max({v[97], v[98], v[99], v[100], v[101], v[102], v[103]}));
}

// The least-squares line of one window, written out directly.
float brute_force_fit(const DisplayCurve& w, const DisplayCurve& y, std::size_t k, std::size_t h) {
    // Weighted sums of count, x, x squared, y and x times y over the clipped window.
    double sw = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (std::size_t j = lo_of(k, h); j <= hi_of(k, h); ++j) {
        const double x = static_cast<double>(j);
        sw += w[j];
        sx += w[j] * x;
        sxx += w[j] * x * x;
        sy += w[j] * y[j];
        sxy += w[j] * x * y[j];
    }
    // A window whose weights total less than 1 keeps the input value unchanged.
    if (sw < 1) return y[k];
    const double d = sw * sxx - sx * sx;
    // Near-singular windows, where d is at most 1e-6 times sw squared, get slope 0, a flat line
    // through the weighted mean; a single weighted point gives d = 0 this way.
    double s = d > 1e-6 * (sw * sw) ? (sw * sxy - sx * sy) / d : 0.0;
    // The slope is clipped to plus or minus 0.23403016.
    s = std::clamp(s, -0.23403016, 0.23403016);
    // Line through the weighted mean of x and y, evaluated at k.
    return static_cast<float>(sy / sw + s * (static_cast<double>(k) - sx / sw));
}

TEST(CurveOps, LocalLinearFitMatchesBruteForce) {
    auto scratch = std::make_unique<FitScratch>();
    for (std::size_t h : {1u, 3u, 51u, 76u, 256u}) {
        SCOPED_TRACE(h);
        const DisplayCurve y = random_curve(5 + h, 20.0f, -50.0f);
        DisplayCurve w = random_curve(9 + h, 1.0f, 0.0f);
        // Weights become 0 or 1.
        for (float& v : w) v = v > 0.3f ? 1.0f : 0.0f;
        DisplayCurve fit;
        local_linear_fit(w, y, h, fit, *scratch);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            ASSERT_NEAR(fit[k], brute_force_fit(w, y, k, h), 1e-3f) << k;
        }
    }
}

TEST(CurveOps, LocalLinearFitIsTheSameInBothInstructionSets) {
    if (!dsp::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 here";
    auto scratch = std::make_unique<FitScratch>();
    for (std::size_t h : {1u, 51u, 256u}) {
        const DisplayCurve y = random_curve(21 + h, 30.0f, -40.0f);
        DisplayCurve w = random_curve(23 + h, 1.0f, 0.0f);
        for (float& v : w) v = v > 0.6f ? 1.0f : 0.0f;  // some empty windows at h = 1
        DisplayCurve fit, narrow, wide;
        local_linear_fit(w, y, h, fit, *scratch);  // fills the sums
        // Width 2h + 1 is the full window length; both paths read the sums filled above.
        fit_points_sse2(*scratch, y, 2 * h + 1, narrow);
        fit_points_avx2(*scratch, y, 2 * h + 1, wide);
        EXPECT_EQ(std::memcmp(narrow.data(), wide.data(), sizeof narrow), 0) << h;
        EXPECT_EQ(std::memcmp(narrow.data(), fit.data(), sizeof narrow), 0) << h;
    }
}

// The factors in every instruction set, over the whole axis and over a range that ends in a group
// of four.
TEST(CurveOps, FitWeightFactorsAreTheSameInEveryInstructionSet) {
    if (!dsp::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 here";
    // Three scratches on the heap: one each for SSE2, AVX2 and AVX-512.
    auto scratch = std::make_unique<std::array<FitScratch, 3>>();
    auto expect_same = [](const FitScratch& a, const FitScratch& b) {
        EXPECT_EQ(std::memcmp(a.y_gain.data(), b.y_gain.data(), sizeof a.y_gain), 0);
        EXPECT_EQ(std::memcmp(a.x_gain.data(), b.x_gain.data(), sizeof a.x_gain), 0);
        EXPECT_EQ(std::memcmp(a.inv_count.data(), b.inv_count.data(), sizeof a.inv_count), 0);
        EXPECT_EQ(std::memcmp(a.offset.data(), b.offset.data(), sizeof a.offset), 0);
    };
    for (std::size_t h : {1u, 51u, 256u}) {
        SCOPED_TRACE(h);
        const DisplayCurve y = random_curve(25 + h, 30.0f, -40.0f);
        DisplayCurve w = random_curve(27 + h, 1.0f, 0.0f);
        for (float& v : w) v = v > 0.6f ? 1.0f : 0.0f;  // some empty windows at h = 1
        DisplayCurve fit;
        local_linear_fit(w, y, h, fit, (*scratch)[0]);
        (*scratch)[1] = (*scratch)[0];
        weight_factors_sse2((*scratch)[0], 2 * h + 1);
        weight_factors_avx2((*scratch)[1], 2 * h + 1);
        expect_same((*scratch)[0], (*scratch)[1]);
        if (!dsp::cpu_has_avx512()) continue;
        FitScratch& widest = (*scratch)[2];
        widest = (*scratch)[0];
        // Filling y_gain with 7.0 makes any bin the three partial calls leave unwritten show up as
        // a mismatch.
        widest.y_gain.fill(7.0);
        // The ranges are given out of order and together cover 0..DISPLAY_BINS with no overlap.
        weight_factors_avx512(widest, 2 * h + 1, 100, 208);
        weight_factors_avx512(widest, 2 * h + 1, 0, 100);
        weight_factors_avx512(widest, 2 * h + 1, 208, DISPLAY_BINS);
        expect_same((*scratch)[0], widest);
    }
}

// A fit whose weights and width equal the previous fit's reuses that fit's weight terms and
// still gives what a fresh scratch gives; other weights make them anew.
TEST(CurveOps, LocalLinearFitReusesOnlyMatchingWeightTerms) {
    auto scratch = std::make_unique<std::array<FitScratch, 2>>();
    const DisplayCurve y1 = random_curve(61, 30.0f, -40.0f);
    const DisplayCurve y2 = random_curve(63, 20.0f, -70.0f);
    DisplayCurve w1 = random_curve(65, 1.0f, 0.0f), w2 = w1;
    for (float& v : w1) v = v > 0.3f ? 1.0f : 0.0f;
    for (float& v : w2) v = v > 0.5f ? 1.0f : 0.0f;
    const struct {
        const DisplayCurve& w;
        const DisplayCurve& y;
        std::size_t h;
    } fits[] = {{w1, y1, 40}, {w1, y2, 40}, {w2, y2, 40}, {w2, y2, 7}, {w1, y1, 7}};
    for (const auto& f : fits) {
        DisplayCurve reused, fresh;
        local_linear_fit(f.w, f.y, f.h, reused, (*scratch)[0]);
        (*scratch)[1] = FitScratch{};
        local_linear_fit(f.w, f.y, f.h, fresh, (*scratch)[1]);
        EXPECT_EQ(std::memcmp(reused.data(), fresh.data(), sizeof fresh), 0) << f.h;
    }
}

// The padded running sums, bit for bit as index-order additions give them, for one curve and
// for a stereo pair.
TEST(CurveOps, FitSumsAreIndexOrderRunningSums) {
    auto scratch = std::make_unique<std::array<FitScratch, 3>>();
    for (std::size_t h : {0u, 3u, 76u, 256u}) {
        SCOPED_TRACE(h);
        DisplayCurve y[2], w[2], fit[2];
        for (int c = 0; c < 2; ++c) {
            y[c] = random_curve(31 + 2 * h + c, 50.0f, -60.0f);
            w[c] = random_curve(37 + 2 * h + c, 1.0f, 0.0f);
            for (float& v : w[c]) v = v > 0.2f ? 1.0f : 0.0f;
        }
        local_linear_fit(w[0], y[0], h, fit[0], (*scratch)[0]);
        local_linear_fit_pair(w[0], y[0], w[1], y[1], h, fit[0], fit[1], (*scratch)[1],
                              (*scratch)[2]);
        // Run 0 is the single fit's scratch, runs 1 and 2 the pair's scratches for channels 0 and
        // 1.
        for (int run = 0; run < 3; ++run) {
            const int c = run == 2 ? 1 : 0;
            const FitScratch& p = (*scratch)[run];
            double sy = 0.0, sxy = 0.0;
            std::int32_t n = 0, sx = 0, sxx = 0;
            for (std::size_t j = 0; j < DISPLAY_BINS + 2 * h + 1; ++j) {
                // Entry j holds points 0..j-h-1, so entries 0..h are zero and entries past h +
                // DISPLAY_BINS hold the full total, for example h = 0 and j = 1 holds point 0
                // alone.
                if (j > h && j <= h + DISPLAY_BINS) {
                    const std::size_t k = j - h - 1;
                    const double x = static_cast<double>(k);
                    const double wk = w[c][k];
                    const double yk = y[c][k];
                    sy += wk * yk;
                    // Multiplying x by y first is what the bitwise comparison requires.
                    sxy += wk * (x * yk);
                    // The integer sums count a point as on when its weight is nonzero.
                    const std::int32_t on = w[c][k] != 0.0f ? 1 : 0;
                    n += on;
                    sx += on * static_cast<std::int32_t>(k);
                    sxx += on * static_cast<std::int32_t>(k * k);
                }
                ASSERT_EQ(std::memcmp(&p.wy[j], &sy, sizeof sy), 0) << run << " " << j;
                ASSERT_EQ(std::memcmp(&p.wxy[j], &sxy, sizeof sxy), 0) << run << " " << j;
                ASSERT_EQ(p.w[j], n) << run << " " << j;
                ASSERT_EQ(p.wx[j], sx) << run << " " << j;
                ASSERT_EQ(p.wxx[j], sxx) << run << " " << j;
            }
        }
    }
}

TEST(CurveOps, PairedFitsEqualSingleOnes) {
    auto scratch = std::make_unique<std::array<FitScratch, 4>>();
    for (std::size_t h : {1u, 59u}) {
        const DisplayCurve ya = random_curve(31 + h, 30.0f, -40.0f);
        const DisplayCurve yb = random_curve(37 + h, 10.0f, -90.0f);
        DisplayCurve wa = random_curve(41 + h, 1.0f, 0.0f), wb = random_curve(43 + h, 1.0f, 0.0f);
        for (float& v : wa) v = v > 0.2f ? 1.0f : 0.0f;
        for (float& v : wb) v = v > -0.5f ? 1.0f : 0.0f;
        DisplayCurve fa, fb, sa, sb;
        local_linear_fit_pair(wa, ya, wb, yb, h, fa, fb, (*scratch)[0], (*scratch)[1]);
        local_linear_fit(wa, ya, h, sa, (*scratch)[2]);
        local_linear_fit(wb, yb, h, sb, (*scratch)[3]);
        EXPECT_EQ(std::memcmp(fa.data(), sa.data(), sizeof fa), 0) << h;
        EXPECT_EQ(std::memcmp(fb.data(), sb.data(), sizeof fb), 0) << h;
    }
}

TEST(CurveOps, LocalLinearFitLimitsTheSlopeAndKeepsUnweightedPoints) {
    auto scratch = std::make_unique<FitScratch>();
    DisplayCurve y, w, fit;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) y[k] = 0.1f * k;  // gentle: followed exactly
    w.fill(1.0f);
    local_linear_fit(w, y, 20, fit, *scratch);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) ASSERT_NEAR(fit[k], y[k], 1e-3f);

    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) y[k] = 2.0f * k;  // steep: clipped
    local_linear_fit(w, y, 20, fit, *scratch);
    // Window 180..220 is symmetric about 200, so k minus mean x is zero and the slope drops out.
    EXPECT_NEAR(fit[200], 400.0f, 1e-3f);  // a symmetric window: its mean, whatever the slope
    // Window 0..20 has mean y 20 and mean x 10, so the fit is 20 + s(0 - 10) with the slope s = 2
    // clipped to 0.23403016.
    EXPECT_NEAR(fit[0], 20.0f - 0.23403016f * 10.0f, 1e-3f);  // edge: mean of 0..20, clipped

    w.fill(0.0f);
    w[300] = 1.0f;
    local_linear_fit(w, y, 20, fit, *scratch);
    // Window 80..120 holds no weight, so bin 100 keeps its value.
    EXPECT_EQ(fit[100], y[100]);  // no weight in the window
    // Window 270..310 holds only bin 300, giving d = 0 and slope 0.
    EXPECT_EQ(fit[290], y[300]);  // one point: a flat line through it
}

TEST(CurveOps, BridgePeaksJoinsWithinTheLowerPeaksReach) {
    const BridgeDistance reach = bridge_distance();
    const std::size_t p = 300;  // above 800 Hz: reach 51
    ASSERT_EQ(reach[p], 51u);
    for (std::size_t gap : {51u, 52u}) {
        SCOPED_TRACE(gap);
        DisplayCurve level;
        level.fill(-100.0f);
        level[p] = -40.0f;
        level[p + gap] = -20.0f;
        // The line from p to p + gap passes near -36 at p + 10, so -25 lies above it.
        level[p + 10] = -25.0f;  // above the line: keeps its level, and is itself a peak
        DisplayCurve b;
        bridge_peaks(level, reach, b);
        EXPECT_EQ(b[p], -40.0f);
        EXPECT_EQ(b[p + gap], -20.0f);
        EXPECT_EQ(b[p + 10], -25.0f);
        // p+10 is a peak between: p..p+10 are joined, and p+10..p+gap are joined when close.
        EXPECT_NEAR(b[p + 5], -40.0f + 0.5f * 15.0f, 1e-4f);
        // At p + 30, 20 bins past p + 10, along a join that rises 5 over gap - 10 bins, for
        // example -22.56 when gap is 51.
        const float line = -25.0f + (20.0f / static_cast<float>(gap - 10)) * 5.0f;
        EXPECT_NEAR(b[p + 30], line, 1e-4f);
    }
    // Two isolated peaks: joined exactly at the lower peak's reach, not one point further.
    for (std::size_t gap : {51u, 52u}) {
        DisplayCurve level;
        level.fill(-100.0f);
        level[p] = -40.0f;
        level[p + gap] = -20.0f;
        DisplayCurve b;
        bridge_peaks(level, reach, b);
        // Ten bins along the join from -40 at p to -20 at p + gap.
        const float mid = -40.0f + (10.0f / static_cast<float>(gap)) * 20.0f;
        if (gap == 51u) {
            EXPECT_NEAR(b[p + 10], mid, 1e-4f);
        } else {
            EXPECT_EQ(b[p + 10], -100.0f);
        }
    }
}

TEST(CurveOps, BridgePeaksPeakRules) {
    const BridgeDistance reach = bridge_distance();
    DisplayCurve level;
    level.fill(-100.0f);
    // Points 0 and 511 never count as peaks.
    level[0] = -10.0f;
    level[511] = -10.0f;
    level[20] = -50.0f;
    DisplayCurve b;
    // Bin 20 is the only peak and has no partner, so nothing changes.
    bridge_peaks(level, reach, b);
    EXPECT_EQ(b, level);
    // A plateau counts at its last point: 20..22 flat, then a peak at 40.
    level[21] = -50.0f;
    level[22] = -50.0f;
    level[40] = -50.0f;
    bridge_peaks(level, reach, b);
    EXPECT_EQ(b[21], -50.0f);
    // The join runs from 22, the plateau's last point, to the peak at 40; both are at -50, so
    // every bin between is -50.
    for (std::size_t j = 23; j < 40; ++j) ASSERT_EQ(b[j], -50.0f) << j;
}

}  // namespace
}  // namespace korvel
