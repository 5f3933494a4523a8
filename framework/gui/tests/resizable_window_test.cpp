/*
 * Checks `desired_window_size` for a corner drag with the pointer, origin and minimum size taken
 * through worked cases.
 */
#include "framework/gui/resizable_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fw::gui {
namespace {

TEST(ResizableWindow, DesiredSizeFromTheCornerDrag) {
    // Rows asking less than this minimum, or asking NaN, get the minimum in that dimension.
    const WindowSize min{1040, 700};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each expected size is pointer minus origin plus 6, rounded with halves up: 1500.4 gives 1506
    // and 1500.5 gives 1507. Sizes past the 32-bit range saturate.
    struct Case {
        ImVec2 pointer, origin;
        WindowSize size;
    } cases[] = {
        {{1500.4f, 800.0f}, {0.0f, 0.0f}, {1506, 806}},
        {{1500.5f, 800.5f}, {0.0f, 0.0f}, {1507, 807}},
        {{1600.0f, 900.0f}, {100.0f, 50.0f}, {1506, 856}},
        {{10.0f, -40.0f}, {0.0f, 0.0f}, {1040, 700}},
        {{nan, 900.0f}, {0.0f, 0.0f}, {1040, 906}},
        {{1e12f, 1e12f}, {0.0f, 0.0f}, {4294967295u, 4294967295u}},
        // The largest float under 2^32 is still a size of its own.
        {{4294967040.0f, 800.0f}, {0.0f, 0.0f}, {4294967040u, 806}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desired_window_size(c.pointer, c.origin, 12.0f, min), c.size)
            << c.pointer.x << " " << c.pointer.y;
}

}  // namespace
}  // namespace fw::gui
