/*
 * Draws and edits the rotary knob. Pure helpers map a value to a clamped fraction, radii, a
 * pointer and arc points, and turn drag or arrow-key input into a new value. knob() claims a
 * square, then applies drag, double-click reset and focused arrow keys in that order. It paints
 * from the value as edited in the same frame.
 */
#include "ui/knob.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/mesh.h"

namespace ui {

namespace {

float clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// With screen y growing downward, larger angles turn clockwise on screen.
ImVec2 at(ImVec2 c, float r, float a) {
    return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

}  // namespace

float knob_fraction(float value, Range range) {
    const float f = (value - range.min) / (range.max - range.min);
    // Equal bounds give 0/0, which is NaN and is shown as 0; an infinite value clamps to 1. For a
    // range of -12..12 and a value of 6, the fraction is 18/24 = 0.75.
    if (std::isnan(f)) return 0.0f;
    return clamp(f, 0.0f, 1.0f);
}

KnobGeometry knob_geometry(ImVec2 centre, float size, float fraction) {
    KnobGeometry g{};
    // For size 100 the radii are outer 46, arc 44.5, body 39 and face 28.86, and the pointer runs
    // from about 10.1 to 26.86.
    g.outer_radius = 0.46f * size;
    g.arc_radius = g.outer_radius - 1.5f;
    g.body_radius = g.outer_radius - 7.0f;
    g.face_radius = 0.74f * g.body_radius;
    g.pointer_angle = kKnobStartAngle + fraction * kKnobSpan;
    g.pointer_from = at(centre, 0.35f * g.face_radius, g.pointer_angle);
    g.pointer_to = at(centre, g.face_radius - 2.0f, g.pointer_angle);
    return g;
}

std::array<ImVec2, 65> knob_arc_points(ImVec2 centre, float arc_radius, float fraction) {
    std::array<ImVec2, 65> points{};
    const float sweep = kKnobSpan * fraction;
    for (int i = 0; i <= 64; ++i) {
        // 0.015625 is 1/64, so the sweep is cut into 64 equal steps with both ends included; a
        // fraction of 0 puts all 65 points at the start.
        const float angle = static_cast<float>(i) * sweep * 0.015625f + kKnobStartAngle;
        points[static_cast<std::size_t>(i)] = at(centre, arc_radius, angle);
    }
    return points;
}

float knob_drag_step(float value, Range range, float dy, bool shift) {
    // The negated test also aborts when either bound is NaN.
    if (!(range.min <= range.max)) {
        std::fprintf(stderr, "knob: range %g..%g is not ordered\n", static_cast<double>(range.min),
                     static_cast<double>(range.max));
        std::abort();
    }
    const float k = shift ? 0.1f : 1.0f;
    // Upward motion gives a negative dy and raises the value: with a range of 0..1, dy = -18 adds
    // 0.1, or 0.01 with Shift.
    return clamp(value + k * dy * (range.max - range.min) / -180.0f, range.min, range.max);
}

float knob_key_step(float value, Range range, bool up, bool down, bool shift) {
    const float step = shift ? 0.1f : 1.0f;
    // With both keys pressed at the top, value 1 and max 1 first stay at 1, then drop to 0. A NaN
    // value becomes range.max, because fmin ignores NaN.
    if (up) value = std::fmin(value + step, range.max);
    if (down) value = std::fmax(value - step, range.min);
    return value;
}

fw::gui::Response knob(fw::gui::Ui& ui, float& value, Range range, float default_value, float size,
                       Color32 colour) {
    using namespace fw::gui;
    Response r = ui.allocate_exact_size(ImVec2(size, size), kSenseClickAndDrag | kSenseFocus);
    const ImVec2 c = r.centre();
    // A drag gives the knob focus, so the arrow keys act on it afterwards.
    if (r.drag_started) ui.request_focus(r.id);
    if (r.dragged) value = knob_drag_step(value, range, ui.pointer_delta().y, ui.shift());
    // The reset needs both flags in the same frame.
    if (r.clicked && r.double_clicked) value = default_value;
    r.has_focus = ui.has_focus(r.id);
    if (r.has_focus) {
        value = knob_key_step(value, range, ui.key_pressed(kKeyUp) || ui.key_pressed(kKeyRight),
                              ui.key_pressed(kKeyDown) || ui.key_pressed(kKeyLeft), ui.shift());
    }

    const float f = knob_fraction(value, range);
    const KnobGeometry g = knob_geometry(c, size, f);
    ImDrawList* p = ui.painter();
    const auto track = knob_arc_points(c, g.arc_radius, 1.0f);
    paint_polyline(p, track, 2.5f, Color32::rgb(70, 74, 82));
    // Fractions below 0.001 draw only the grey track.
    if (f >= 0.001f) {
        const auto arc = knob_arc_points(c, g.arc_radius, f);
        paint_polyline(p, arc, 2.5f, colour);
    }
    // The shadow sits 2 points lower and 1 point wider than the body.
    p->AddCircleFilled(ImVec2(c.x, c.y + 2.0f), g.body_radius + 1.0f,
                       Color32::black_alpha(140).straight(), 48);
    gradient_disc(p, c, g.body_radius, Color32::rgb(78, 82, 90), Color32::rgb(28, 30, 34));
    p->AddCircle(c, g.body_radius, Color32::rgb(10, 11, 12).straight(), 48, 1.0f);
    gradient_disc(p, c, g.face_radius, Color32::rgb(44, 47, 52), Color32::rgb(33, 35, 40));
    p->AddCircle(c, g.face_radius, Color32::white_alpha(22).straight(), 48, 1.0f);
    p->AddLine(g.pointer_from, g.pointer_to, Color32::rgb(232, 233, 236).straight(), 2.0f);
    if (r.has_focus && colour.a != 0)
        p->AddCircle(c, g.outer_radius + 2.0f, colour.straight(), 48, 1.0f);
    return r;
}

}  // namespace ui
