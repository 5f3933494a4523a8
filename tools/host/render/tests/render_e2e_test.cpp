// korvel-host render run as a user runs it, on the built korvel.clap.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/wav_format.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code;
    std::string out, err;
};

class RenderEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("korvel-render-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    Outcome render(const std::string& in, const std::string& out, const std::string& extra = "") {
        const std::string err_path = path("stderr.txt");
        const std::string command = std::string(KORVEL_HOST_PATH) + " render " + KORVEL_CLAP_PATH +
                                    " " + in + " " + out + " " + extra + " 2>" + err_path;
        Outcome o{-1, {}, {}};
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            while (size_t n = std::fread(buf, 1, sizeof buf, p)) o.out.append(buf, n);
            const int status = ::pclose(p);
            o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::ifstream err(err_path);
        o.err.assign(std::istreambuf_iterator<char>(err), {});
        return o;
    }

    fs::path dir_;
};

// Noise and a sine, different on each channel, so a swapped or shifted channel shows.
dsp::WavData test_signal(uint32_t rate, uint16_t channels, double seconds) {
    dsp::WavData wav;
    wav.sample_rate = rate;
    wav.channels = channels;
    const auto frames = static_cast<size_t>(seconds * rate);
    uint32_t noise = 12345;
    for (size_t n = 0; n < frames; ++n) {
        for (uint16_t c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
            const double tone = std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * c) * n / rate);
            wav.samples.push_back(static_cast<float>(0.3 * tone + 0.2 * white));
        }
    }
    return wav;
}

dsp::WavFile load(const std::string& path) {
    auto file = dsp::load_wav_file(path.c_str());
    EXPECT_TRUE(file) << file.error();
    return file ? file.value() : dsp::WavFile{};
}

TEST_F(RenderEndToEnd, DepthZeroGivesTheInputBackAligned) {
    const dsp::WavData in = test_signal(48000, 2, 1.0);
    ASSERT_TRUE(dsp::save_wav(path("in.wav").c_str(), in));
    for (const char* block : {"512", "61"}) {
        SCOPED_TRACE(block);
        const Outcome o =
            render(path("in.wav"), path("out.wav"), std::string("--set depth=0 --block ") + block);
        ASSERT_EQ(o.code, 0) << o.err;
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
        EXPECT_LT(worst, 1e-5f);
    }
}

TEST_F(RenderEndToEnd, MonoStaysMonoInItsOwnFormat) {
    dsp::WavData in = test_signal(44100, 1, 0.5);
    ASSERT_TRUE(dsp::save_wav_as(path("mono.wav").c_str(), in, dsp::WavFormat::pcm16));
    const Outcome o = render(path("mono.wav"), path("out.wav"));
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("22050 frames, 44100 Hz, 1 channel, latency 2048 samples"),
              std::string::npos)
        << o.out;
    const dsp::WavFile out = load(path("out.wav"));
    EXPECT_EQ(out.format, dsp::WavFormat::pcm16);
    EXPECT_EQ(out.data.channels, 1);
    EXPECT_EQ(out.data.sample_rate, 44100u);
    EXPECT_EQ(out.data.samples.size(), 22050u);
}

// sox writes 24-bit files with the extensible header; they render like any other file.
TEST_F(RenderEndToEnd, RendersA24BitFileThatSoxWrote) {
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is missing: run scripts/setup";
    const std::string in = path("sox24.wav");
    ASSERT_EQ(std::system(("sox -n -b 24 " + in + " synth 0.1 sine 1000").c_str()), 0);
    const Outcome o = render(in, path("out.wav"), "--set depth=0");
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
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_FALSE(fs::exists(path("out.wav")));
        // The plug-in refuses silently: its reason reaches neither the host nor the log.
        EXPECT_EQ(o.err.find("Supported rates"), std::string::npos) << o.err;
    }
}

TEST_F(RenderEndToEnd, SetsParametersByTheirOwnTexts) {
    ASSERT_TRUE(dsp::save_wav(path("in.wav").c_str(), test_signal(48000, 2, 0.2)));
    const Outcome ok = render(path("in.wav"), path("out.wav"),
                              "--set ratio=4:1 --set knee=Hard --set frequency_1=3000 "
                              "--set 'output=-3 dB' --set 'bypass= FALSE '");
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_TRUE(fs::exists(path("out.wav")));

    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--set loudness=3", "unknown parameter id \"loudness\""},
        {"--set ratio=steep", "cannot read \"steep\" as a value of ratio"},
        {"--set knee=hard", "cannot read \"hard\" as a value of knee"},
        {"--set bypass=banana", "cannot read \"banana\" as a value of bypass"},
        {"--set bypass=1", "cannot read \"1\" as a value of bypass"},
        {"--set bypass=", "cannot read \"\" as a value of bypass"},
        {"--block 0", "--block takes a frame count from 1 to 1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = render(path("in.wav"), path("bad.wav"), c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(path("bad.wav")));
    }
}

}  // namespace
