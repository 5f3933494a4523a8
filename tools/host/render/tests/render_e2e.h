/*
 * Shared fixture and helpers for tests that run the built korvel-host binary on real WAV files.
 * Each test gets a scratch directory, writes its input there with test_signal and dsp::save_wav,
 * and calls render to run the host and capture its exit code, stdout and stderr. It then reads the
 * result back with load, which records a failure rather than stopping when a file can't be read.
 */
#pragma once

// korvel-host render run as a user runs it, on the built korvel.clap.
#include <gtest/gtest.h>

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
#include "support/platform.h"

namespace render_e2e {

namespace fs = std::filesystem;

struct Outcome {
    int code;
    std::string out, err;
};

class RenderEndToEnd : public testing::Test {
  protected:
    // The process id in the directory name keeps test processes that run at the same time from
    // sharing or deleting each other's files.
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("korvel-render-" + std::to_string(host_test::process_id()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Extra arguments follow the four positionals, so {"--set", "depth=0"} runs render PLUGIN IN
    // OUT --set depth=0. The text run_program returns becomes out, and the file it writes at
    // err_path is read back as err.
    Outcome render(const std::string& in, const std::string& out,
                   const std::vector<std::string>& extra = {}) {
        const std::string err_path = path("stderr.txt");
        std::vector<std::string> arguments = {"render", KORVEL_CLAP_PATH, in, out};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto [status, text] = host_test::run_program(KORVEL_HOST_PATH, arguments, err_path);
        Outcome o{status, text, {}};
        std::ifstream err(err_path);
        o.err.assign(std::istreambuf_iterator<char>(err), {});
        return o;
    }

    fs::path dir_;
};

// Noise and a sine, different on each channel, so a swapped or shifted channel shows.
inline dsp::WavData test_signal(uint32_t rate, uint16_t channels, double seconds) {
    dsp::WavData wav;
    wav.sample_rate = rate;
    wav.channels = channels;
    // The frame count is truncated: 0.5 s at 44100 Hz gives 22050 frames, and 0.1 s at 8000 Hz
    // gives 800.
    const auto frames = static_cast<size_t>(seconds * rate);
    uint32_t noise = 12345;
    for (size_t n = 0; n < frames; ++n) {
        for (uint16_t c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // This takes the top 24 bits of the state and scales them to [-0.5, 0.5). The state
            // starts from a fixed seed and runs on across channels and frames, so every call gives
            // the same samples and each channel gets its own noise.
            const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
            // Channel 0 carries 440 Hz and channel 1 carries 550 Hz.
            const double tone = std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * c) * n / rate);
            // The peak is at most 0.3 + 0.2 * 0.5 = 0.4, well below full scale.
            wav.samples.push_back(static_cast<float>(0.3 * tone + 0.2 * white));
        }
    }
    return wav;
}

inline dsp::WavFile load(const std::string& path) {
    auto file = dsp::load_wav_file(path.c_str());
    // On failure the test records the error and gets an empty WavFile back, so later size checks
    // fail instead of indexing past the end.
    EXPECT_TRUE(file) << file.error();
    return file ? file.value() : dsp::WavFile{};
}

}  // namespace render_e2e
