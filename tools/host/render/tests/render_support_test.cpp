/*
 * Unit tests of the helpers the render command is built on: argument parsing, the hash from text
 * id to parameter id, level measurement, planar and interleaved conversion with latency padding,
 * and the one-line summary. None of them needs a plug-in or a file on disk.
 */
#include "render_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using render::parse_render_args;

// Options may sit between the positionals. Each --set splits ID from text at '=' and keeps the
// text as given, so " -3 dB" keeps its leading space.
TEST(RenderArgs, ParsesPositionalsSettingsAndBlock) {
    const char* args[] = {"k.clap",  "--set", "ratio=4:1", "in.wav", "--block",      "64",
                          "out.wav", "--set", "knee=Hard", "--set",  "output= -3 dB"};
    auto parsed = parse_render_args(args);
    ASSERT_TRUE(parsed) << parsed.error();
    const render::RenderArgs& r = parsed.value();
    EXPECT_EQ(r.plugin, "k.clap");
    EXPECT_EQ(r.input, "in.wav");
    EXPECT_EQ(r.output, "out.wav");
    EXPECT_EQ(r.block, 64u);
    ASSERT_EQ(r.settings.size(), 3u);
    EXPECT_EQ(r.settings[0].id, "ratio");
    EXPECT_EQ(r.settings[0].text, "4:1");
    EXPECT_EQ(r.settings[1].text, "Hard");
    EXPECT_EQ(r.settings[2].text, " -3 dB");

    // Without --block the block size is 512 frames.
    const char* plain[] = {"k.clap", "in.wav", "out.wav"};
    EXPECT_EQ(parse_render_args(plain).value().block, 512u);
}

// Each case must fail with exactly this text. A missing or extra positional gives the same
// message, and --block takes only plain digits from 1 to 1048576.
TEST(RenderArgs, RefusesMalformedArguments) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"k.clap", "in.wav"}, "expected PLUGIN IN.wav OUT.wav"},
        {{"k.clap", "in.wav", "out.wav", "extra.wav"}, "expected PLUGIN IN.wav OUT.wav"},
        {{"k.clap", "in.wav", "out.wav", "--set"}, "an option lacks its value"},
        {{"k.clap", "in.wav", "out.wav", "--set", "depth"}, "--set takes ID=VALUE"},
        {{"k.clap", "in.wav", "out.wav", "--set", "=3"}, "--set takes ID=VALUE"},
        {{"k.clap", "in.wav", "out.wav", "--block", "0"},
         "--block takes a frame count from 1 to 1048576"},
        {{"k.clap", "in.wav", "out.wav", "--block", "64k"},
         "--block takes a frame count from 1 to 1048576"},
        {{"k.clap", "in.wav", "out.wav", "--block", "-1"},
         "--block takes a frame count from 1 to 1048576"},
        {{"k.clap", "in.wav", "out.wav", "--block", "1048577"},
         "--block takes a frame count from 1 to 1048576"},
        {{"k.clap", "in.wav", "out.wav", "--blocks", "4"}, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto parsed = parse_render_args(c.args);
        ASSERT_FALSE(parsed);
        EXPECT_STREQ(parsed.error(), c.error);
    }
}

// The asserts show how the hash works: start at 0, then for each character multiply by 31 and add
// its code, so "ab" is 97 * 31 + 98 = 3105. Because these are static_asserts, param_id_of must be
// usable at compile time.
TEST(RenderArgs, HashesTextIdsAsHostsSeeThem) {
    static_assert(render::param_id_of("") == 0);
    static_assert(render::param_id_of("a") == 97);
    static_assert(render::param_id_of("ab") == 97 * 31 + 98);
    EXPECT_EQ(render::param_id_of("depth"), 95472323u);
    EXPECT_EQ(render::param_id_of("bypass"), 773352680u);  // top bit cleared
}

// A sine of amplitude 0.5 peaks at 20 log10(0.5) = -6.02 dBFS. Its RMS is 0.5 / sqrt(2) = 0.354,
// which is -9.03 dBFS.
TEST(RenderLevels, PeakAndRmsInDbfs) {
    std::vector<float> sine(48000);
    for (std::size_t n = 0; n < sine.size(); ++n) {
        sine[n] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * n / 48000));
    }
    const render::Levels s = render::measure_levels(sine);
    EXPECT_NEAR(s.peak_db, -6.0206, 1e-3);
    EXPECT_NEAR(s.rms_db, -9.0309, 1e-3);

    // A full-scale square has peak and RMS both equal to 1.0, which is exactly 0 dBFS.
    const render::Levels square = render::measure_levels(std::vector<float>{1, -1, 1, -1});
    EXPECT_DOUBLE_EQ(square.peak_db, 0.0);
    EXPECT_DOUBLE_EQ(square.rms_db, 0.0);

    // No samples and all-zero samples both give minus infinity for both figures rather than a NaN
    // or an error.
    for (const std::vector<float>& quiet : {std::vector<float>{}, std::vector<float>(10, 0.0f)}) {
        const render::Levels q = render::measure_levels(quiet);
        EXPECT_EQ(q.peak_db, -INFINITY);
        EXPECT_EQ(q.rms_db, -INFINITY);
    }
}

// to_planar(samples, channels, pad) splits frames by channel and appends pad zeros, so 3 stereo
// frames with pad 2 give two channels of 5. to_interleaved(planar, skip, frames) starts at frame
// skip and takes frames frames.
TEST(RenderAlignment, PadsThenSkipsTheLatency) {
    const std::vector<float> stereo = {1, -1, 2, -2, 3, -3};
    const auto planar = render::to_planar(stereo, 2, 2);
    ASSERT_EQ(planar.size(), 2u);
    EXPECT_EQ(planar[0], (std::vector<float>{1, 2, 3, 0, 0}));
    EXPECT_EQ(planar[1], (std::vector<float>{-1, -2, -3, 0, 0}));
    EXPECT_EQ(render::to_interleaved(planar, 0, 3), stereo);
    // A plug-in delaying by two frames: dropping them restores the input's timing.
    EXPECT_EQ(render::to_interleaved({{0, 0, 1, 2, 3}, {0, 0, -1, -2, -3}}, 2, 3), stereo);
    // With zero padding the one channel comes back unchanged.
    EXPECT_EQ(render::to_planar(std::vector<float>{5, 6, 7}, 1, 0),
              (std::vector<std::vector<float>>{{5, 6, 7}}));
}

// Figures are rounded to one decimal, so -17.16 prints as -17.2, and silence prints as -inf.
TEST(RenderSummary, OneLineWithEveryFigure) {
    const render::RenderSummary s{192000, 48000, 2, 2048, {-6.04, -17.16}, {-7.5, -INFINITY}};
    EXPECT_EQ(render::summary_line(s),
              "192000 frames, 48000 Hz, 2 channels, latency 2048 samples; input peak -6.0 dBFS, "
              "RMS -17.2 dBFS; output peak -7.5 dBFS, RMS -inf dBFS");
    const render::RenderSummary mono{10, 44100, 1, 0, {0, 0}, {0, 0}};
    // Only the first 43 characters are compared. That pins the singular "channel" and the latency
    // of 0.
    EXPECT_EQ(render::summary_line(mono).substr(0, 43),
              "10 frames, 44100 Hz, 1 channel, latency 0 s");
}

}  // namespace
