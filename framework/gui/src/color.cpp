/*
 * Converts 8-bit sRGB channels to and from linear light, and premultiplied alpha to and from
 * straight alpha. `with_alpha` premultiplies in sRGB space, `from_unmultiplied` in linear light,
 * and `straight()` divides the alpha back out for the painter.
 */
#include "framework/gui/color.h"

#include <cmath>

namespace fw::gui {

namespace {

// A NaN or negative value fails `v > 0` and gives 0.
std::uint8_t round_channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v));
}

}  // namespace

float linear_from_srgb(std::uint8_t c) {
    const float s = static_cast<float>(c) / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t srgb_from_linear(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return round_channel(s * 255.0f);
}

Color32 Color32::with_alpha(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const float k = static_cast<float>(a) / 255.0f;
    return {round_channel(r * k), round_channel(g * k), round_channel(b * k), a};
}

Color32 Color32::from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Opaque and fully transparent alphas skip the float round trip, so opaque colours pass
    // through exactly.
    if (a == 255) return {r, g, b, 255};
    if (a == 0) return {0, 0, 0, 0};
    const float k = static_cast<float>(a) / 255.0f;
    return {srgb_from_linear(linear_from_srgb(r) * k), srgb_from_linear(linear_from_srgb(g) * k),
            srgb_from_linear(linear_from_srgb(b) * k), a};
}

std::uint32_t Color32::straight() const {
    std::uint8_t sr = r, sg = g, sb = b;
    if (a == 0) {
        sr = sg = sb = 0;
    } else if (a < 255) {
        // Premultiplied r 50 at alpha 128 gives k = 1.9921875 and sr = 100.
        const float k = 255.0f / static_cast<float>(a);
        sr = round_channel(r * k);
        sg = round_channel(g * k);
        sb = round_channel(b * k);
    }
    // Packed as 0xAABBGGRR, with red in the low byte.
    return (std::uint32_t{a} << 24) | (std::uint32_t{sb} << 16) | (std::uint32_t{sg} << 8) | sr;
}

}  // namespace fw::gui
