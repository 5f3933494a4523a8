#include <gtest/gtest.h>
#include <imgui.h>

#include "framework/gui/context.h"

namespace fw::gui {
namespace {

// Several editors share one process: each new context gets its own settings whatever context
// is current when it is made, and the current one stays current.
TEST(Context, EachContextIsSetUpWhileAnotherIsCurrent) {
    Context first;
    first.make_current();
    Context second;
    EXPECT_EQ(ImGui::GetCurrentContext(), first.imgui());
    for (const Context* c : {&first, &second}) {
        c->make_current();
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_EQ(io.IniFilename, nullptr);
        EXPECT_EQ(io.LogFilename, nullptr);
        EXPECT_NE(io.KeyMap[ImGuiKey_Tab], -1);
        EXPECT_GT(io.Fonts->ConfigData.Size, 0);
    }
}

}  // namespace
}  // namespace fw::gui
