#pragma once

#include <cstdint>

namespace fw::gui {

// An 8-bit sRGB colour as the painter takes it: premultiplied by its alpha. The GL painter
// blends straight alpha, so every colour is turned back with `straight()` when it is drawn;
// the result on screen is the premultiplied colour composited over what lies below.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, 255};
    }
    // Values that are already premultiplied.
    static constexpr Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                           std::uint8_t a) {
        return {r, g, b, a};
    }
    // A straight colour with a stated alpha, premultiplied in sRGB space, which is what
    // straight-alpha blending shows on screen.
    static Color32 with_alpha(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    // An unmultiplied colour premultiplied in linear light: the conversion mesh vertex colours
    // go through.
    static Color32 from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     std::uint8_t a);
    static Color32 black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
    static Color32 white_alpha(std::uint8_t a) { return with_alpha(255, 255, 255, a); }

    // The straight-alpha value for the painter, packed as 0xAABBGGRR.
    std::uint32_t straight() const;

    bool operator==(const Color32&) const = default;
};

float linear_from_srgb(std::uint8_t c);
std::uint8_t srgb_from_linear(float c);

}  // namespace fw::gui
