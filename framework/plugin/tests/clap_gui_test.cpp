#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clap_gui.h"
#include "clap_gui_fakes.h"
#include "platform_gui.h"

namespace fw {
namespace {

using testing::FakeEditor;
using testing::Host;

// The host cannot size the window: a request succeeds only for the size it has, in pixels at
// the host's scale, and changes nothing.
TEST(ClapGui, SizesArePixelsAtTheHostScaleAndTheHostCannotChangeThem) {
    Host host;
    FakeEditor::Log log;
    ClapGui gui(&host.clap, std::make_unique<FakeEditor>(log));
    gui.attach_host();
    EXPECT_FALSE(gui.set_size(1180, 760));  // before create
    ASSERT_TRUE(gui.create(kGuiPlatform.window_api, false));
    ASSERT_TRUE(gui.set_scale(2.0));
    EXPECT_FALSE(gui.set_scale(0.0));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui.get_size(&w, &h));
    EXPECT_EQ(w, 2360u);
    EXPECT_EQ(h, 1520u);
    EXPECT_TRUE(gui.set_size(2360, 1520));
    for (const auto& [width, height] :
         {std::pair{2401u, 1520u}, {2360u, 1519u}, {1180u, 760u}, {1000u, 700u}}) {
        EXPECT_FALSE(gui.set_size(width, height)) << width << " x " << height;
    }
    EXPECT_EQ(log.points, (WindowSize{1180, 760}));
}

}  // namespace
}  // namespace fw
