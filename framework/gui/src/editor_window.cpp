/*
 * Hosts the toolkit context in a native child window of a host window and drives it frame by
 * frame. open creates the platform window, the Context and the OpenGL 3 renderer, and close tears
 * them down in reverse order; the destructor calls close. Frames come from on_timer, which the
 * window's tick calls: it pumps events, applies any size the UI requested, then builds, renders
 * and swaps. Sizes live in points in the shared EditorWindowState and become pixels through the
 * current scale, so the state stays the one record of the window's size. capture_frame renders one
 * extra frame and reads it back as top-down RGBA rows.
 */
#include "framework/gui/editor_window.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cmath>
#include <cstring>

#include "native_window.h"
#include "platform_gl.h"

#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif

namespace fw::gui {

namespace {

// Turns points into pixels, rounded to nearest and held to 1..65535. NaN and results under 1 give
// 1: 200 points at scale 1.5 give 300, while 0.3 points at 1.0 round to 0 and become 1.
std::uint32_t scaled(std::uint32_t points, double scale) {
    const double px = std::round(static_cast<double>(points) * scale);
    if (!(px >= 1.0)) return 1;
    return px >= 65535.0 ? 65535u : static_cast<std::uint32_t>(px);
}

}  // namespace

// The platform window sits behind this pointer, so whether native_ is set is the "open" flag every
// method checks first.
struct EditorWindow::Native {
    NativeWindowPtr window;
};

EditorWindow::EditorWindow(std::shared_ptr<EditorWindowState> state, Callback build,
                           Callback update, Callback closing)
    : state_(std::move(state)),
      build_(std::move(build)),
      update_(std::move(update)),
      closing_(std::move(closing)) {}

// close does nothing for an editor that was never opened or is already closed.
EditorWindow::~EditorWindow() {
    close();
}

// An empty result means success; a reason is returned when the editor is already open or the
// platform window cannot be made.
OpenResult EditorWindow::open(std::uintptr_t parent) {
    if (native_) return {"The editor window is already open"};
    const char* error = nullptr;
    // The window starts at the pixel size of the stored point size. Its tick captures this, so the
    // window must not outlive the editor; close destroys it before the editor goes.
    NativeWindowPtr window = open_native_window(
        parent, pixel_size(), [this] { on_timer(); }, &error);
    if (!window) return {error};

    native_ = std::make_unique<Native>();
    native_->window = std::move(window);
    visible_ = true;
    context_ = std::make_unique<Context>();
    // The context's fonts are passed back to it right after the pixel density is set, as set_scale
    // also does.
    context_->set_pixels_per_point(static_cast<float>(scale_));
    context_->set_fonts(context_->fonts());
    // The toolkit context must be current before the renderer backend is initialised, because the
    // backend keeps its data in the current ImGui context.
    context_->make_current();
    // The host window usually holds the keyboard until the editor is clicked.
    context_->input().focus(false);
    attach_context(*native_->window, context_.get());
    // GLSL 1.50 matches the OpenGL 3.2 core context of the native window.
    ImGui_ImplOpenGL3_Init("#version 150");
    // Zero means the font atlas has not been uploaded yet; frame records the fonts generation on
    // its first call.
    uploaded_fonts_ = 0;
    state_->set_open(true);
    if (build_) build_(*context_);
    // Resets the frame clock so the first frame's time step does not span the time before opening.
    last_frame_ = std::chrono::steady_clock::now();
    return {};
}

void EditorWindow::close() {
    if (!native_) return;
    NativeWindow& n = *native_->window;
    // Both the GL context and the toolkit context are made current so that closing_ and the
    // renderer shutdown act on this window's objects.
    make_current(n);
    context_->make_current();
    if (closing_) closing_(*context_);
    ImGui_ImplOpenGL3_Shutdown();
    // The context is detached before it and the window are destroyed, so the window never hands
    // input to a freed context.
    attach_context(n, nullptr);
    context_.reset();
    native_.reset();
    state_->set_open(false);
}

void EditorWindow::set_visible(bool visible) {
    // Calls while closed are ignored. open always sets visible_ back to true.
    if (!native_ || visible == visible_) return;
    visible_ = visible;
    show_native_window(*native_->window, visible);
}

// -1 while closed or where the platform has no connection descriptor, so a caller's poll loop can
// skip it.
int EditorWindow::fd() const {
    return native_ ? native_window_fd(*native_->window) : -1;
}

std::uintptr_t EditorWindow::native_window() const {
    return native_ ? native_window_handle(*native_->window) : 0;
}

WindowSize EditorWindow::pixel_size() const {
    const WindowSize p = state_->size();
    return {scaled(p.width, scale_), scaled(p.height, scale_)};
}

// A zero, negative, NaN or infinite scale falls back to 1. The scale is kept while closed so the
// next open uses it. While open, the fonts are rebuilt and the window is resized to the same point
// size at the new pixel size.
void EditorWindow::set_scale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    scale_ = scale;
    if (!native_) return;
    context_->set_pixels_per_point(static_cast<float>(scale));
    context_->set_fonts(context_->fonts());
    set_size(state_->size());
}

void EditorWindow::set_size(WindowSize points) {
    // The point size is stored even while closed, so the next open starts at it.
    state_->set_size(points);
    if (!native_) return;
    resize_native_window(*native_->window, pixel_size());
}

void EditorWindow::on_fd() {
    if (native_) pump_native_window(*native_->window);
}

void EditorWindow::on_timer() {
    if (!native_) return;
    // Events are drained even while hidden; only building and drawing are skipped.
    on_fd();
    if (!visible_) return;
    // Taking the request clears it, so each request is handled once.
    if (const auto requested = state_->take_requested_size()) {
        if (*requested != state_->size()) {
            const WindowSize px = {scaled(requested->width, scale_),
                                   scaled(requested->height, scale_)};
            // The host gets the pixel size first and may refuse. With no host callback, the
            // request is always applied.
            if (!host_resize_ || host_resize_(px.width, px.height)) set_size(*requested);
        }
    }
    // The state's size is the window's: a loaded one is taken here, and the host sets none.
    if (pixel_size() != native_window_size(*native_->window)) set_size(state_->size());
    frame(nullptr);
}

Image EditorWindow::capture_frame() {
    Image image;
    if (native_) {
        on_fd();
        frame(&image);
    }
    return image;
}

// Only valid while open, since native_ is dereferenced. Both contexts are made current because the
// render calls below act on whatever is current.
void EditorWindow::frame(Image* capture) {
    NativeWindow& n = *native_->window;
    make_current(n);
    context_->make_current();
    // The first call makes the shaders and uploads the atlas; later font changes upload anew.
    ImGui_ImplOpenGL3_NewFrame();
    // The generation is compared with the one last uploaded: if set_fonts moved it from 3 to 4,
    // the atlas texture is rebuilt once and 4 is recorded.
    if (uploaded_fonts_ == 0) {
        uploaded_fonts_ = context_->fonts_generation();
    } else if (uploaded_fonts_ != context_->fonts_generation()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        uploaded_fonts_ = context_->fonts_generation();
    }

    const auto now = std::chrono::steady_clock::now();
    // Seconds since the previous frame, or since open for the first one.
    const float dt = std::chrono::duration<float>(now - last_frame_).count();
    last_frame_ = now;
    const float ppp = context_->pixels_per_point();
    const WindowSize size = native_window_size(n);
    // The display size is given in points: a 900x600 pixel window at 1.5 pixels per point is
    // 600x400.
    context_->begin_frame(
        ImVec2(static_cast<float>(size.width) / ppp, static_cast<float>(size.height) / ppp), dt);
    if (update_) update_(*context_);
    context_->end_frame();
    // The cursor is read after end_frame, so it is the one the frame just built asked for.
    set_native_cursor(n, ImGui::GetMouseCursor());

    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    // With sRGB conversion off, the toolkit's colours are written to the framebuffer unchanged.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    // The back buffer is read before the swap, because its contents are undefined afterwards.
    if (capture != nullptr) {
        capture->width = size.width;
        capture->height = size.height;
        const std::size_t row = std::size_t{size.width} * 4;
        std::vector<std::uint8_t> flipped(row * size.height);
        // An alignment of 1 keeps each row exactly width*4 bytes with no padding, matching row.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                     GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        capture->rgba.resize(flipped.size());
        // GL returns rows bottom-up. Copying source row height-1-y into row y makes the image
        // top-down: with height 3, rows 2, 1, 0 become 0, 1, 2.
        for (std::uint32_t y = 0; y < size.height; ++y)
            std::memcpy(capture->rgba.data() + row * y,
                        flipped.data() + row * (size.height - 1 - y), row);
    }
    swap_buffers(n);
}

}  // namespace fw::gui
