/*
 * Builds triangle meshes for vertical colour gradients and hands them to fw::gui::paint_mesh: a
 * four-vertex rectangle and a 48-segment disc fan around a centre vertex. Colours are blended by
 * vertical position only, so a disc's colour follows height, not distance from the centre.
 * paint_background reads the current ImGui window's work rect, so it needs a window to be current
 * when it is called.
 */
#include "ui/mesh.h"

#include <imgui_internal.h>

#include <cmath>

namespace ui {

namespace {

// Rounds to the nearest integer and clamps to 0..255. The `!(r > 0)` form also sends NaN to 0; for
// example, a zero-radius disc divides 0 by 0 for t. Example: top 20, bottom 14, t 0.5 gives 17.
std::uint8_t lerp_channel(std::uint8_t top, std::uint8_t bottom, float t) {
    const float v =
        static_cast<float>(top) + (static_cast<float>(bottom) - static_cast<float>(top)) * t;
    const float r = std::round(v);
    if (!(r > 0.0f)) return 0;
    return r >= 255.0f ? 255 : static_cast<std::uint8_t>(r);
}

// Alpha is always 255, so the alpha of both input colours is dropped and every disc vertex is
// opaque.
Color32 disc_colour(Color32 top, Color32 bottom, float t) {
    return {lerp_channel(top.r, bottom.r, t), lerp_channel(top.g, bottom.g, t),
            lerp_channel(top.b, bottom.b, t), 255};
}

}  // namespace

Mesh gradient_rect(ImVec2 min, ImVec2 max, Color32 top, Color32 bottom) {
    Mesh m;
    // The top edge takes `top` and the bottom edge takes `bottom`. The vertical blend comes from
    // interpolating vertex colours across the two triangles.
    m.vertices = {{{min.x, min.y}, top},
                  {{max.x, min.y}, top},
                  {{max.x, max.y}, bottom},
                  {{min.x, max.y}, bottom}};
    // The two triangles share the 0–2 diagonal.
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

Mesh gradient_disc_mesh(ImVec2 centre, float radius, Color32 top, Color32 bottom) {
    Mesh m;
    // There are 50 vertices: the centre plus 49 rim points. Point k = 48 lands back on angle 2π,
    // so the fan closes without a wrap-around index.
    m.vertices.reserve(50);
    m.indices.reserve(48 * 3);
    // The centre lies halfway down the circle, so it takes t = 0.5, matching the rim blend.
    m.vertices.push_back({centre, disc_colour(top, bottom, 0.5f)});
    const float top_y = centre.y - radius;
    const float height = 2.0f * radius;
    for (int k = 0; k <= 48; ++k) {
        const float angle = static_cast<float>(k) * 6.2831855f / 48.0f;
        const ImVec2 p(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
        // t runs from 0 at the circle's top to 1 at its bottom. Example: centre.y 460, radius 50
        // gives top_y 410; a rim point at y 485 gets t = 0.75.
        m.vertices.push_back({p, disc_colour(top, bottom, (p.y - top_y) / height)});
    }
    // Rim point k sits at vertex index k + 1, because index 0 is the centre. Triangle k therefore
    // joins the centre with rim vertices k and k + 1, up to 48 and 49.
    for (std::uint32_t k = 1; k <= 48; ++k) {
        m.indices.push_back(0);
        m.indices.push_back(k);
        m.indices.push_back(k + 1);
    }
    return m;
}

void gradient_disc(ImDrawList* painter, ImVec2 centre, float radius, Color32 top, Color32 bottom) {
    fw::gui::paint_mesh(painter, gradient_disc_mesh(centre, radius, top, bottom));
}

void paint_background(fw::gui::Ui& ui) {
    const ImRect area = ImGui::GetCurrentWindow()->WorkRect;
    fw::gui::paint_mesh(ui.painter(), gradient_rect(area.Min, area.Max, Color32::rgb(20, 21, 24),
                                                    Color32::rgb(14, 15, 17)));
}

}  // namespace ui
