#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/editor_window_state.h"
#include "framework/gui/context.h"

namespace fw::gui {

// One platform's child window of a host window with its OpenGL 3.2 core context current on
// it. The platform file defines it; the shared editor window drives it through these calls.
struct NativeWindow;

struct NativeWindowDeleter {
    void operator()(NativeWindow* window) const;
};
using NativeWindowPtr = std::unique_ptr<NativeWindow, NativeWindowDeleter>;

// Opens the child window at a size in pixels with its context current, or gives a fixed
// reason in `error`. A platform whose window times its own frames calls `tick` for each.
NativeWindowPtr open_native_window(std::uintptr_t parent, WindowSize pixels,
                                   std::function<void()> tick, const char** error);
// The context that takes the window's input from now on; nullptr detaches it.
void attach_context(NativeWindow& window, Context* context);
void make_current(NativeWindow& window);
void swap_buffers(NativeWindow& window);
void show_native_window(NativeWindow& window, bool visible);
void resize_native_window(NativeWindow& window, WindowSize pixels);
// The size the window system last reported, in pixels.
WindowSize native_window_size(const NativeWindow& window);
// The descriptor of the window system's connection, or -1 where there is none.
int native_window_fd(const NativeWindow& window);
std::uintptr_t native_window_handle(const NativeWindow& window);
// Takes the pending window-system events into the attached context's input.
void pump_native_window(NativeWindow& window);
// The pointer shape the toolkit asked for in the frame just built.
void set_native_cursor(NativeWindow& window, ImGuiMouseCursor cursor);

}  // namespace fw::gui
