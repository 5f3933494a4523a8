/*
 * Reads colours back from a captured frame to check what a window drew. `pixel` truncates float
 * coordinates to a whole pixel in the four-byte-per-pixel buffer and returns its red, green and
 * blue. `near_colour` scans a square of side 2·reach+1 around a point and passes if the closest
 * pixel's worst channel difference is within tolerance. On failure, it reports that closest pixel.
 */
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "framework/gui/editor_window.h"

// Pixel probes for tests that read a window's frame back.
namespace fw::gui::testing {

struct Rgb {
    int r, g, b;
};

inline Rgb pixel(const Image& img, float x, float y) {
    // Coordinates truncate toward zero: (2.7, 1.2) in an image 10 wide gives (1·10+2)·4 = 48.
    const std::size_t i =
        (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
}

// Whether a pixel within `reach` of `at` has the colour, each channel within `tolerance`.
inline ::testing::AssertionResult near_colour(const Image& img, ImVec2 at, Rgb want,
                                              int tolerance = 3, int reach = 0) {
    Rgb best{};
    int best_err = 1 << 30;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const Rgb p = pixel(img, at.x + static_cast<float>(dx), at.y + static_cast<float>(dy));
            // Error is the largest single-channel gap: (10,20,30) against (12,20,25) gives 5.
            const int err =
                std::max({std::abs(p.r - want.r), std::abs(p.g - want.g), std::abs(p.b - want.b)});
            if (err < best_err) {
                best_err = err;
                best = p;
            }
        }
    if (best_err <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << at.x << ", " << at.y << ") nearest (" << best.r << ", " << best.g << ", "
           << best.b << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
}

}  // namespace fw::gui::testing
