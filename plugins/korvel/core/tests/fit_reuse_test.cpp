// A fit after another of the same width shifts its running counts by the changed weights and
// makes its weight factors again only around them; whatever changed, it must give what a fresh
// scratch gives, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

}  // namespace
}  // namespace korvel
