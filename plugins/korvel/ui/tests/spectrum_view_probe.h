#pragma once

#include "framework/gui/context.h"

namespace korvel {

// A headless context with the primary button and Shift under the test's hand.
struct ViewProbe {
    fw::gui::Context ctx;
    void move(float x, float y) { ctx.input().pointer_moved(ImVec2(x, y)); }
    void press() { ctx.input().button(0, true); }
    void release() { ctx.input().button(0, false); }
    void shift(bool on) { ctx.input().modifiers(on, false, false, false); }
    void wheel(float notches) { ctx.input().wheel(0.0f, notches); }
};

}  // namespace korvel
