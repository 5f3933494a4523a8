/*
 * Lays a full-display panel over the window, with a child region for the caller's contents and a
 * drag handle in the bottom-right corner. Dragging the handle files a requested size in points
 * with the EditorWindowState, which the editor window applies on its next tick.
 * desired_window_size turns the pointer position into that size and never goes below the given
 * minimum. Style pushes are popped right after the windows they shape, so the caller's contents
 * see the normal style.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "framework/gui/resizable_window.h"

#include <imgui_internal.h>

#include <cmath>

namespace fw::gui {

namespace {

// NaN becomes min, then the value is raised to at least min, rounded and held within the uint32
// range: 99.6 with min 100 gives 100, and 250.4 with min 0 gives 250.
std::uint32_t to_size(float v, std::uint32_t min) {
    if (std::isnan(v)) v = static_cast<float>(min);
    v = std::fmax(v, static_cast<float>(min));
    const float r = std::round(v);
    // 4294967040 is the largest float below 2^32.
    if (r > 4294967040.0f) return 4294967295u;
    // Since v is at least min and min is at least 0, this only catches a result that rounds to
    // zero.
    if (!(r > 0.0f)) return 0;
    return static_cast<std::uint32_t>(r);
}

}  // namespace

// Half the handle is added so the handle's centre stays under the pointer. With pointer x 410,
// origin x 10 and a 16-point handle, the width is 408, and the handle then spans 392..408 with its
// centre at 400.
WindowSize desired_window_size(ImVec2 pointer, ImVec2 origin, float handle, WindowSize min) {
    const float w = pointer.x - origin.x + handle * 0.5f;
    const float h = pointer.y - origin.y + handle * 0.5f;
    return {to_size(w, min.width), to_size(h, min.height)};
}

void resizable_window(Context& ctx, std::string_view id, WindowSize min, EditorWindowState& state,
                      const std::function<void(Ui&, ImVec2 min, ImVec2 max)>& contents) {
    const ImGuiIO& io = ImGui::GetIO();
    // Position and size are set before Begin so the panel always covers the whole display.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    const ImGuiWindowFlags panel = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##fw-central-panel", nullptr, panel);
    // The three style overrides only need to apply to the panel's own Begin.
    ImGui::PopStyleVar(3);
    // Scopes the child and the corner IDs under id, so two resizable windows with different ids do
    // not share interaction state.
    ImGui::PushID(id.data(), id.data() + id.size());

    const ImVec2 area_min = ImGui::GetWindowPos();
    const ImVec2 area_max = area_min + ImGui::GetWindowSize();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // The child fills the area without scrolling, so the contents cannot move the corner out of
    // view.
    ImGui::BeginChild("##contents", area_max - area_min, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    Ui ui(ctx);
    contents(ui, area_min, area_max);

    // The handle sits in the contents' own painter so it stays above them.
    const ImVec2 corner_min(area_max.x - kResizeCornerSize, area_max.y - kResizeCornerSize);
    const Response r = ui.interact(corner_min, area_max, ImGui::GetID("corner"), kSenseDrag);
    // While the drag lasts, a new request is made every frame from the current pointer position.
    if (r.dragged && r.interact_pointer_pos)
        state.request_size(
            desired_window_size(*r.interact_pointer_pos, area_min, kResizeCornerSize, min));
    const ImU32 col = ImGui::GetColorU32(r.dragged   ? ImGuiCol_ResizeGripActive
                                         : r.hovered ? ImGuiCol_ResizeGripHovered
                                                     : ImGuiCol_ResizeGrip);
    ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(area_max.x, corner_min.y), area_max,
                                                  ImVec2(corner_min.x, area_max.y), col);
    ImGui::EndChild();

    ImGui::PopID();
    ImGui::End();
}

}  // namespace fw::gui
