// korvel-host render run as a user runs it, on the built korvel.clap.
#include "render_e2e.h"

namespace render_e2e {
namespace {

TEST_F(RenderEndToEnd, DepthZeroGivesTheInputBackAligned) {
    const dsp::WavData in = test_signal(48000, 2, 1.0);
    ASSERT_TRUE(dsp::save_wav(path("in.wav").c_str(), in));
    // The same 48000 frames are 93 blocks of 512 plus 384, or 786 blocks of 61 plus 54. The output
    // must line up however the file is cut.
    for (const char* block : {"512", "61"}) {
        SCOPED_TRACE(block);
        const Outcome o =
            render(path("in.wav"), path("out.wav"), {"--set", "depth=0", "--block", block});
        ASSERT_EQ(o.code, 0) << o.err;
        // The host reports 2048 samples of latency. The checks below still demand the input's
        // length and timing, so the render must remove that delay.
        EXPECT_NE(o.out.find("48000 frames, 48000 Hz, 2 channels, latency 2048 samples"),
                  std::string::npos)
            << o.out;
        const dsp::WavFile out = load(path("out.wav"));
        EXPECT_EQ(out.format, dsp::WavFormat::float32);
        EXPECT_EQ(out.data.sample_rate, 48000u);
        EXPECT_EQ(out.data.channels, 2);
        ASSERT_EQ(out.data.samples.size(), in.samples.size());
        float worst = 0.0f;
        for (size_t i = 0; i < in.samples.size(); ++i) {
            worst = std::max(worst, std::fabs(out.data.samples[i] - in.samples[i]));
        }
        // With depth 0 the test expects a pass-through, so a shift by even one frame of this
        // 0.4-peak signal would give errors far above 1e-5.
        EXPECT_LT(worst, 1e-5f);
    }
}

TEST_F(RenderEndToEnd, MonoStaysMonoInItsOwnFormat) {
    dsp::WavData in = test_signal(44100, 1, 0.5);
    ASSERT_TRUE(dsp::save_wav_as(path("mono.wav").c_str(), in, dsp::WavFormat::pcm16));
    const Outcome o = render(path("mono.wav"), path("out.wav"));
    ASSERT_EQ(o.code, 0) << o.err;
    // The summary uses the singular "1 channel", and 22050 frames is 0.5 s at 44100 Hz.
    EXPECT_NE(o.out.find("22050 frames, 44100 Hz, 1 channel, latency 2048 samples"),
              std::string::npos)
        << o.out;
    const dsp::WavFile out = load(path("out.wav"));
    // The output keeps the input's 16-bit PCM format.
    EXPECT_EQ(out.format, dsp::WavFormat::pcm16);
    EXPECT_EQ(out.data.channels, 1);
    EXPECT_EQ(out.data.sample_rate, 44100u);
    EXPECT_EQ(out.data.samples.size(), 22050u);
}

// Both inputs are written in turn to the same in.wav. Each case needs exit code 2, the host's own
// message on stderr, an empty stdout and no output file.
TEST_F(RenderEndToEnd, RefusesWhatThePluginRefusesAndWritesNothing) {
    struct Case {
        const char* name;
        dsp::WavData wav;
        std::vector<const char*> messages;
    } cases[] = {
        {"8 kHz", test_signal(8000, 1, 0.1), {"the plug-in refuses 8000 Hz with 1 channel"}},
        {"three channels", test_signal(48000, 3, 0.1), {"the plug-in takes no 3-channel audio"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dsp::save_wav(path("in.wav").c_str(), c.wav));
        const Outcome o = render(path("in.wav"), path("out.wav"));
        EXPECT_EQ(o.code, 2);
        for (const char* message : c.messages) {
            EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
        }
        // No summary line appears for a render that was refused.
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_FALSE(fs::exists(path("out.wav")));
        // The plug-in refuses silently: its reason reaches neither the host nor the log.
        EXPECT_EQ(o.err.find("Supported rates"), std::string::npos) << o.err;
    }
}

TEST_F(RenderEndToEnd, SetsParametersByTheirOwnTexts) {
    ASSERT_TRUE(dsp::save_wav(path("in.wav").c_str(), test_signal(48000, 2, 0.2)));
    // Values are given as the plug-in's own texts, including units ("-3 dB") and spaces around a
    // word (" FALSE ").
    const Outcome ok =
        render(path("in.wav"), path("out.wav"),
               {"--set", "ratio=4:1", "--set", "knee=Hard", "--set", "frequency_1=3000", "--set",
                "output=-3 dB", "--set", "bypass= FALSE "});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_TRUE(fs::exists(path("out.wav")));

    // The failing cases write to bad.wav, not out.wav. out.wav already exists from the run above
    // and would hide a file written by mistake.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--set", "loudness=3"}, "unknown parameter id \"loudness\""},
        {{"--set", "ratio=steep"}, "cannot read \"steep\" as a value of ratio"},
        {{"--set", "knee=hard"}, "cannot read \"hard\" as a value of knee"},
        {{"--set", "bypass=banana"}, "cannot read \"banana\" as a value of bypass"},
        {{"--set", "bypass=1"}, "cannot read \"1\" as a value of bypass"},
        {{"--set", "bypass="}, "cannot read \"\" as a value of bypass"},
        {{"--block", "0"}, "--block takes a frame count from 1 to 1048576"},
    };
    // Matching is exact about case and form: "Hard" passes but "hard" fails, and bypass takes
    // FALSE but not 1 or an empty text. "--block 0" gets the same message through the host as from
    // the parser alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome o = render(path("in.wav"), path("bad.wav"), c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(path("bad.wav")));
    }
}

}  // namespace
}  // namespace render_e2e
