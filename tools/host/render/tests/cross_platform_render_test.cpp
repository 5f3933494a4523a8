// The demo signal through korvel-host and korvel.clap on Windows, against the render of the
// same file on Linux. The C runtimes' exp, log10, pow, sin and cos differ in their last bits
// (and FFTW's codelets with its build), so the two agree closely but not bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "dsp/wav_format.h"
#include "support/platform.h"

namespace {

namespace fs = std::filesystem;

// Of full scale (1.0).
constexpr double TOLERANCE = 1e-5;

struct Difference {
    double max_abs = 0;
    double rms = 0;
};

Difference difference(const std::vector<float>& a, const std::vector<float>& b) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double e = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        d.max_abs = std::max(d.max_abs, std::fabs(e));
        sum += e * e;
    }
    d.rms = a.empty() ? 0 : std::sqrt(sum / static_cast<double>(a.size()));
    return d;
}

dsp::WavData load(const fs::path& path) {
    auto file = dsp::load_wav_file(path.string().c_str());
    EXPECT_TRUE(file) << path << ": " << file.error();
    return file ? file.value().data : dsp::WavData{};
}

TEST(CrossPlatformRender, AgreesWithTheLinuxRenderWithinTheTolerance) {
    const fs::path input = CROSS_INPUT;
    const fs::path linux_render = CROSS_LINUX_RENDER;
    if (!fs::exists(linux_render)) {
        GTEST_SKIP() << "no Linux render at " << linux_render
                     << ": build the release preset, or point KORVEL_LINUX_BUILD at a Linux build";
    }
    const fs::path windows_render = linux_render.parent_path() / "windows.wav";
    fs::remove(windows_render);
    const auto [status, out] = host_test::run_program(
        KORVEL_HOST_PATH, {"render", KORVEL_CLAP_PATH, input.string(), windows_render.string()});
    ASSERT_EQ(status, 0) << out;

    const dsp::WavData in = load(input);
    const dsp::WavData on_linux = load(linux_render);
    const dsp::WavData on_windows = load(windows_render);
    ASSERT_EQ(on_windows.sample_rate, on_linux.sample_rate);
    ASSERT_EQ(on_windows.channels, on_linux.channels);
    ASSERT_EQ(on_windows.samples.size(), on_linux.samples.size());
    ASSERT_EQ(on_windows.samples.size(), in.samples.size());
    ASSERT_FALSE(in.samples.empty());

    // The comparison says something only if the plug-in changed the signal far more than that.
    const Difference processing = difference(on_linux.samples, in.samples);
    EXPECT_GT(processing.max_abs, 1000 * TOLERANCE);

    const Difference platforms = difference(on_windows.samples, on_linux.samples);
    std::printf(
        "Windows against Linux render: max abs difference %.3g, RMS %.3g of full scale "
        "(the plug-in's own change: max %.3g, RMS %.3g)\n",
        platforms.max_abs, platforms.rms, processing.max_abs, processing.rms);
    RecordProperty("max_abs_difference", std::to_string(platforms.max_abs));
    RecordProperty("rms_difference", std::to_string(platforms.rms));
    EXPECT_LE(platforms.max_abs, TOLERANCE);
}

}  // namespace
