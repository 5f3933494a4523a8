// A file from sox, a program the Linux build has at hand, through korvel-host render.
#include <cstdlib>

#include "render_e2e.h"

namespace render_e2e {
namespace {

// sox writes 24-bit files with the extensible header; they render like any other file.
TEST_F(RenderEndToEnd, RendersA24BitFileThatSoxWrote) {
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is missing: run scripts/setup";
    const std::string in = path("sox24.wav");
    ASSERT_EQ(std::system(("sox -n -b 24 " + in + " synth 0.1 sine 1000").c_str()), 0);
    const Outcome o = render(in, path("out.wav"), {"--set", "depth=0"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("4800 frames, 48000 Hz, 1 channel, latency 2048 samples"),
              std::string::npos)
        << o.out;
    const dsp::WavFile source = load(in);
    const dsp::WavFile out = load(path("out.wav"));
    EXPECT_EQ(out.format, dsp::WavFormat::pcm24);
    EXPECT_EQ(out.data.channels, 1);
    ASSERT_EQ(out.data.samples.size(), 4800u);
    ASSERT_EQ(source.data.samples.size(), 4800u);
    float worst = 0.0f;
    for (size_t i = 0; i < 4800; ++i) {
        worst = std::max(worst, std::fabs(out.data.samples[i] - source.data.samples[i]));
    }
    EXPECT_LT(worst, 1e-5f);
}

}  // namespace
}  // namespace render_e2e
