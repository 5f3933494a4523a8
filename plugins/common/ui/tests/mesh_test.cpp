/*
 * Builds a filled rectangle and a filled disc with a vertical colour gradient, then checks the
 * vertex positions, colours and triangle indices that come out.
 */
#include "ui/mesh.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(GradientRect, FourVerticesTwoTrianglesColoursKept) {
    const Color32 top = Color32::premultiplied(20, 21, 24, 128);
    const Color32 bottom = Color32::rgb(14, 15, 17);
    // Corners run clockwise from the top left, so the top colour sits on the first two vertices
    // and the bottom colour on the last two.
    const Mesh m = gradient_rect(ImVec2(1, 2), ImVec2(11, 22), top, bottom);
    ASSERT_EQ(m.vertices.size(), 4u);
    const struct {
        float x, y;
        Color32 c;
    } expected[] = {{1, 2, top}, {11, 2, top}, {11, 22, bottom}, {1, 22, bottom}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.vertices[i].pos.x, expected[i].x);
        EXPECT_EQ(m.vertices[i].pos.y, expected[i].y);
        EXPECT_EQ(m.vertices[i].colour, expected[i].c);
    }
    // Both triangles share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(GradientDisc, FanOf48TrianglesOpaqueVerticalGradient) {
    const Color32 top = Color32::rgb(78, 82, 90);
    const Color32 bottom = Color32::premultiplied(28, 30, 34, 40);
    const Mesh m = gradient_disc_mesh(ImVec2(50, 50), 10.0f, top, bottom);
    // One centre vertex plus 49 rim vertices for 48 segments: the last rim vertex closes the
    // circle on the first one instead of reusing index 1.
    ASSERT_EQ(m.vertices.size(), 50u);
    ASSERT_EQ(m.indices.size(), 48u * 3u);
    // Triangle k fans out from the centre through rim vertices k and k+1, so the last triangle
    // ends on vertex 49.
    for (std::uint32_t k = 1; k <= 48; ++k) {
        EXPECT_EQ(m.indices[(k - 1) * 3], 0u);
        EXPECT_EQ(m.indices[(k - 1) * 3 + 1], k);
        EXPECT_EQ(m.indices[(k - 1) * 3 + 2], k + 1);
    }
    // The bottom colour carries alpha 40, yet every vertex comes out opaque: the colour channels
    // are blended and the alpha is set to 255.
    for (const auto& v : m.vertices) EXPECT_EQ(v.colour.a, 255);
    // Centre: half way, 53 / 56 / 62 (halves rounded away from zero).
    EXPECT_EQ(m.vertices[0].colour, Color32::rgb(53, 56, 62));
    // Vertex 1 at angle 0 (right edge, mid height), vertex 49 back on it.
    EXPECT_NEAR(m.vertices[1].pos.x, 60.0f, 1e-4);
    EXPECT_NEAR(m.vertices[1].pos.y, 50.0f, 1e-4);
    EXPECT_NEAR(m.vertices[49].pos.x, 60.0f, 1e-4);
    // The y tolerance is looser here because after a full turn the sine only lands near zero.
    EXPECT_NEAR(m.vertices[49].pos.y, 50.0f, 1e-3);
    // Vertex 13 at a quarter turn: the bottom edge, vertex 37 the top edge.
    EXPECT_EQ(m.vertices[13].colour, Color32::rgb(28, 30, 34));
    // With 7.5 degrees a step, vertex 13 is 12 steps, or 90 degrees, round and points down in
    // y-down screen space; vertex 37 is 36 steps, or 270 degrees, and points up, so it takes
    // exactly the top colour.
    EXPECT_EQ(m.vertices[37].colour, top);
}

}  // namespace
}  // namespace ui
