#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gallery.h"

namespace ui::gallery {

// The harnesses map these by position: add new keys at the end of their tables too.
enum class Key { up, down, left, right, tab, backspace, shift };

// Input as the system would deliver it to the editor window: X events sent by another client,
// or messages posted to the Win32 window. Pointer positions are in window pixels.
class Input {
  public:
    explicit Input(Harness& host);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    void move(int x, int y, bool left_held = true, bool shift = false);
    void button(bool down, int x, int y);
    void key(bool down, Key k);
    // A key pressed and released, with Shift held if `shift`.
    void tap(Key k, bool shift = false);
    // Digits and '.' typed as their keys.
    void type(std::string_view text);
    // The window gets or loses the keyboard, as when the user moves it between windows.
    void focus(bool in);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What the system says of the editor's window: its parent and its client size in pixels.
std::uintptr_t native_parent_of(Harness& host);
fw::WindowSize native_client_size(Harness& host);
bool holds_keyboard(Harness& host);
// Parent handles that name no window.
std::vector<std::uintptr_t> invalid_parents();

// The platform's own facts about an open editor window, about it after closing, and about the
// pointer while a button is held; each adds its failures to the running test.
void expect_platform_window_traits(Harness& host);
void expect_platform_window_gone(Harness& host, std::uintptr_t native);
void expect_pointer_held(Harness& host, bool held);
// Frames drawn after `pumped` ticks: exact where the harness's ticks draw them, at least where
// the window's own timer draws them too.
void expect_frames(int frames, int pumped);

}  // namespace ui::gallery
