/*
 * Tests for the spectrum view's drawing helpers as plain functions, with no frame run. They cover
 * the plot inset and view height, the axis mappings and which of them clamp, curve and Focus-curve
 * points, and the level-bar and protection colours. The paired-vertex strip mesh and the axis and
 * hover label texts are checked too. All geometry uses one fixed view, so expected pixels can be
 * written as fractions of its width and height.
 */
#include "korvel/ui/spectrum_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvel {
namespace {

using fw::gui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 1000 x 400 view at (100, 50): plot from (146, 76) to (1058, 424).
const PlotArea kPlot = plot_area(ImVec2(100.0f, 50.0f), ImVec2(1100.0f, 450.0f));

// The plot is inset 46 px on the left, 42 px on the right and 26 px at top and bottom. Mid is
// halfway between top and bottom: (76 + 424) / 2 = 250.
TEST(SpectrumGeometry, PlotInsetAndViewHeight) {
    EXPECT_EQ(kPlot.left, 146.0f);
    EXPECT_EQ(kPlot.top, 76.0f);
    EXPECT_EQ(kPlot.right, 1058.0f);
    EXPECT_EQ(kPlot.bottom, 424.0f);
    EXPECT_EQ(kPlot.mid(), 250.0f);
    const struct {
        float available, height;
    } cases[] = {{400, 180}, {600, 310}, {1000, 540}, {0, 180}, {kNaN, 180}};
    // The view height grows with the space available; 400, 0 and NaN all give 180 px.
    for (const auto& c : cases) EXPECT_EQ(spectrum_view_height(c.available), c.height);
}

TEST(SpectrumGeometry, AxisMappings) {
    const float w = kPlot.width(), h = kPlot.height();
    const struct {
        float f, x;
    } freq[] = {{20, 0}, {10, 0}, {-5, 0}, {20000, w}, {96000, w}, {632.455532f, w * 0.5f}};
    // Frequency is clamped to 20 Hz and 20 kHz and log-spaced between them, so the geometric mean
    // of 632.46 Hz lands at half the width.
    for (const auto& c : freq) EXPECT_NEAR(frequency_to_x(c.f, kPlot), kPlot.left + c.x, 1e-3);
    // Display point k sits k / 511 of the way across.
    for (std::size_t k : {0u, 1u, 100u, 255u, 510u, 511u})
        EXPECT_NEAR(frequency_to_x(display_bin_hz(k), kPlot),
                    kPlot.left + w * static_cast<float>(k) / 511.0f, 2e-3);

    // Level maps 0 dB to the top and -100 dB to the bottom, linearly and clamped, so -24 dB is
    // 0.24 of the way down.
    const struct {
        float level, y;
    } level[] = {{-100, h}, {-120, h}, {0, 0}, {6, 0}, {-50, h * 0.5f}, {-24, h * 0.24f}};
    for (const auto& c : level) EXPECT_NEAR(level_to_y(c.level, kPlot), kPlot.top + c.y, 1e-3);

    // Cut depth grows downward from the top, with 20 dB at 0.75 of the height. It is not clamped,
    // so 40 dB lies below the plot.
    EXPECT_EQ(cut_to_y(0.0f, kPlot), kPlot.top);
    EXPECT_NEAR(cut_to_y(20.0f, kPlot), kPlot.top + 0.75f * h, 1e-3);
    EXPECT_NEAR(cut_to_y(40.0f, kPlot), kPlot.top + 1.5f * h, 1e-3);  // not clamped

    // Focus sensitivity is centred on the mid line, at 0.325 of the height per 18 dB, and is also
    // unclamped.
    EXPECT_EQ(focus_to_y(0.0f, kPlot), kPlot.mid());
    EXPECT_NEAR(focus_to_y(18.0f, kPlot), kPlot.mid() - 0.325f * h, 1e-3);
    EXPECT_NEAR(focus_to_y(-18.0f, kPlot), kPlot.mid() + 0.325f * h, 1e-3);
    EXPECT_NEAR(focus_to_y(72.0f, kPlot), kPlot.mid() - 1.3f * h, 1e-3);  // above the plot
}

TEST(SpectrumGeometry, CurvePointsFollowTheDisplayAxis) {
    // With all bins at -120 dB, they pin to the bottom. Bin 0 at 0 dB reaches the top, and -48 dB
    // at bin 300 sits 0.52 of the height above the bottom.
    DisplayCurve curve = filled_curve(-120.0f);
    curve[0] = 0.0f;
    curve[300] = -48.0f;
    const std::vector<ImVec2> p = curve_points(curve, kPlot);
    ASSERT_EQ(p.size(), DISPLAY_BINS);
    EXPECT_EQ(p[0].x, kPlot.left);
    EXPECT_EQ(p[0].y, kPlot.top);
    EXPECT_NEAR(p[511].x, kPlot.right, 2e-3);
    EXPECT_EQ(p[511].y, kPlot.bottom);
    EXPECT_NEAR(p[300].y, kPlot.bottom - 0.52f * kPlot.height(), 1e-3);
}

TEST(SpectrumGeometry, FocusCurveSumsEnabledPointsOnly) {
    FocusPoints points{};
    // With no point enabled, the curve lies flat on the mid line.
    EXPECT_EQ(focus_curve_points(points, kPlot)[200].y, kPlot.mid());  // nothing enabled
    for (Focus& f : points) f = Focus{display_bin_hz(256), 0.5f, 18.0f, true};
    const std::vector<ImVec2> p = focus_curve_points(points, kPlot);
    ASSERT_EQ(p.size(), DISPLAY_BINS);
    // Four +18 dB points at one frequency peak at +72 dB, beyond the plot's top.
    EXPECT_NEAR(p[256].y, focus_to_y(72.0f, kPlot), 1e-2);
    EXPECT_LT(p[256].y, kPlot.top);
    // Disabling three points leaves one +18 dB peak at bin 256, so only enabled points add.
    points[1].enabled = points[2].enabled = points[3].enabled = false;
    EXPECT_NEAR(focus_curve_points(points, kPlot)[256].y, focus_to_y(18.0f, kPlot), 1e-2);
}

TEST(SpectrumColours, LevelBarsAndProtection) {
    const struct {
        float peak, fraction;
    } bars[] = {{0.0f, 0.0f},
                {kNaN, 0.0f},
                {1e-6f, 0.0f},
                {2.5e-4f, 0.0f},
                {1.0f, 1.0f},
                {4.0f, 1.0f},
                {0.5f, (20.0f * std::log10(0.5f) + 72.0f) / 72.0f},
                {-1.0f, 0.0f},
                {0.001f, 0.1667f}};
    // The bar spans 72 dB below full scale: fraction = (20 log10(peak) + 72) / 72, clamped to [0,
    // 1]. A peak of 0.001 is -60 dB, giving 12/72 = 0.1667; 2.5e-4 is -72 dB, giving 0. Zero,
    // negative and NaN peaks give 0.
    for (const auto& c : bars) EXPECT_NEAR(level_bar_fraction(c.peak), c.fraction, 1e-4) << c.peak;

    // The output bar takes the accent colour from exactly 1.0 up; anything below, and NaN, stays
    // grey.
    EXPECT_EQ(output_bar_colour(1.0f), Color32::premultiplied(191, 1, 72, 191));
    EXPECT_EQ(output_bar_colour(3.0f), Color32::premultiplied(191, 1, 72, 191));
    EXPECT_EQ(output_bar_colour(0.999f), Color32::premultiplied(174, 175, 177, 191));
    EXPECT_EQ(output_bar_colour(kNaN), Color32::premultiplied(174, 175, 177, 191));

    const struct {
        float protection;
        int alpha;
    } strip[] = {{1.0f, 170}, {0.5f, 85}, {0.001f, 0}, {0.0f, 0},
                 {2.0f, 170}, {-1.0f, 0}, {kNaN, 0}};
    // Strip alpha is 170 times the protection, clamped: 0.5 gives 85, 0.001 gives under 1 and so
    // 0, and NaN gives 0.
    for (const auto& c : strip) EXPECT_EQ(protection_alpha(c.protection), c.alpha) << c.protection;
}

TEST(SpectrumMesh, StripPairsVerticesAndStitchesNeighbours) {
    std::vector<ImVec2> a(512), b(512);
    for (std::size_t k = 0; k < 512; ++k) {
        a[k] = ImVec2(static_cast<float>(k), 100.0f);
        b[k] = ImVec2(static_cast<float>(k), static_cast<float>(k % 7));
    }
    const Color32 ca = Color32::from_unmultiplied(184, 192, 204, 4);
    const Color32 cb = Color32::from_unmultiplied(184, 192, 204, 34);
    const fw::gui::Mesh m =
        strip_mesh(a, b, std::vector<Color32>(512, ca), std::vector<Color32>(512, cb));
    // Vertices alternate a[k], b[k], so vertex 6 is a[3] and vertex 7 is b[3], with y = 3 % 7 = 3.
    // Each run of three consecutive vertices forms a triangle, giving 1022 triangles for 1024
    // vertices and hence 3066 indices ending on 1023.
    ASSERT_EQ(m.vertices.size(), 1024u);
    ASSERT_EQ(m.indices.size(), 3066u);
    EXPECT_EQ(m.vertices[6].pos.y, 100.0f);
    EXPECT_EQ(m.vertices[7].pos.y, 3.0f);
    EXPECT_EQ(m.vertices[6].colour, ca);
    EXPECT_EQ(m.vertices[7].colour, cb);
    const std::vector<std::uint32_t> first(m.indices.begin(), m.indices.begin() + 12);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}));
    EXPECT_EQ(m.indices.back(), 1023u);
    // Empty inputs give no indices.
    EXPECT_TRUE(strip_mesh({}, {}, {}, {}).indices.empty());
}

TEST(SpectrumLabels, Texts) {
    const struct {
        float f;
        const char* text;
    } freq[] = {{20, "20"},   {50, "50"},   {100, "100"}, {200, "200"},   {500, "500"},
                {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
    // Frequencies of 1 kHz and up are written in thousands with a k suffix.
    for (const auto& c : freq) EXPECT_EQ(frequency_label(c.f), c.text);
    // Cut labels carry the Unicode minus sign U+2212, not a hyphen.
    EXPECT_EQ(cut_label(0.0f), "\u22120");
    EXPECT_EQ(cut_label(15.0f), "\u221215");
    // The hover text shows the frequency as a whole number of hertz, followed by the usage hint.
    EXPECT_EQ(hover_text(632.4f),
              "632 Hz \u2022 Double-click to add focus; drag a node to tame/protect; wheel sets "
              "width");
}

}  // namespace
}  // namespace korvel
