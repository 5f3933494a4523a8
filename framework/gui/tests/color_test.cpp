/*
 * Checks the 32-bit colour helpers against expected channel bytes: the straight (un-premultiplied)
 * value, the two premultiplying constructors, and the sRGB transfer pair. Premultiplying a stated
 * alpha works directly on sRGB bytes, while from_unmultiplied works in linear light and so gives
 * brighter channels at the same alpha.
 */
#include "framework/gui/color.h"

#include <gtest/gtest.h>

namespace fw::gui {
namespace {

// One colour split into whole channel values, so a failing expectation names the channel.
struct Rgba {
    int r, g, b, a;
};

// Red comes from the lowest byte and alpha from the highest. No mask is needed for alpha because
// the shift leaves only 8 bits.
Rgba unpack(std::uint32_t v) {
    return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
            static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)};
}

// The expected straight values match rgb * 255 / alpha rounded to the nearest whole number. For
// example, premultiplied(64, 0, 24, 64) gives 24 * 255 / 64 = 95.6, so 96.
TEST(Color, StraightValueUndoesThePremultiplication) {
    struct Case {
        Color32 colour;
        Rgba straight;
    } cases[] = {
        {Color32::rgb(255, 1, 96), {255, 1, 96, 255}},
        {Color32::black_alpha(140), {0, 0, 0, 140}},
        {Color32::white_alpha(22), {255, 255, 255, 22}},
        {Color32::premultiplied(25, 25, 25, 25), {255, 255, 255, 25}},
        {Color32::premultiplied(64, 0, 24, 64), {255, 0, 96, 64}},
        {Color32::premultiplied(10, 10, 10, 0), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgba s = unpack(c.colour.straight());
        EXPECT_EQ(s.r, c.straight.r);
        EXPECT_EQ(s.g, c.straight.g);
        EXPECT_EQ(s.b, c.straight.b);
        EXPECT_EQ(s.a, c.straight.a);
    }
}

TEST(Color, StatedAlphaIsPremultipliedInSrgbSpace) {
    EXPECT_EQ(Color32::with_alpha(255, 255, 255, 22), Color32::premultiplied(22, 22, 22, 22));
    EXPECT_EQ(Color32::with_alpha(255, 1, 96, 128), Color32::premultiplied(128, 1, 48, 128));
}

TEST(Color, UnmultipliedColoursArePremultipliedInLinearLight) {
    // Opaque and fully transparent colours pass unchanged (transparent loses its rgb).
    EXPECT_EQ(Color32::from_unmultiplied(12, 200, 7, 255), Color32::rgb(12, 200, 7));
    // Zero alpha cannot be divided out, so the rgb is dropped rather than kept.
    EXPECT_EQ(Color32::from_unmultiplied(12, 200, 7, 0), Color32::premultiplied(0, 0, 0, 0));
    // Half alpha: linear(255) * 0.502 back to sRGB is 188, not the 128 of an sRGB product.
    EXPECT_EQ(Color32::from_unmultiplied(255, 255, 255, 128),
              Color32::premultiplied(188, 188, 188, 128));
    EXPECT_EQ(Color32::from_unmultiplied(255, 1, 96, 64), Color32::premultiplied(137, 0, 48, 64));
}

TEST(Color, SrgbTransferRoundTrips) {
    // Covers every 8-bit value, so any rounding drift in either direction fails here.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(srgb_from_linear(linear_from_srgb(static_cast<std::uint8_t>(v))), v);
}

}  // namespace
}  // namespace fw::gui
