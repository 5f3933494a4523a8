/*
 * Tests the level measurement on pure sines, and checks the demonstration signal's format, its
 * peak, its silent ends, how far its resonances stand out and its round trip through a float32 WAV
 * file.
 */
#include "demo_signal.h"

#include "dsp/wav_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include <unistd.h>

namespace {

// One second (48000 frames) of interleaved sine at 48 kHz, with the same sample written to every
// channel.
dsp::WavData sine(double hz, double amplitude, std::uint16_t channels) {
    dsp::WavData wav;
    wav.sample_rate = 48000;
    wav.channels = channels;
    for (std::size_t n = 0; n < 48000; ++n) {
        const double x = amplitude * std::sin(2.0 * std::numbers::pi * hz * n / 48000.0);
        for (std::uint16_t c = 0; c < channels; ++c) wav.samples.push_back(static_cast<float>(x));
    }
    return wav;
}

TEST(LevelAt, ReadsASineAtItsFrequencyOnly) {
    struct Case {
        double hz, amplitude;
        std::uint16_t channels;
    } cases[] = {{1000.0, 1.0, 1}, {2000.0, 0.5, 2}, {5000.0, 0.1, 2}, {1234.5, 0.25, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const dsp::WavData wav = sine(c.hz, c.amplitude, c.channels);
        // A sine of amplitude A reads 20·log10(A) dB to within 0.05 dB, so 0.5 reads about -6.02
        // dB. At a tenth off its frequency it must read below -80 dB.
        EXPECT_NEAR(demo::level_db_at(wav, c.hz, 0.1), 20.0 * std::log10(c.amplitude), 0.05);
        EXPECT_LT(demo::level_db_at(wav, c.hz * 1.1, 0.1), -80.0);
    }
    // A one-second signal has no frame that starts at or after two seconds, and the measurement
    // then returns negative infinity.
    EXPECT_EQ(demo::level_db_at(sine(1000.0, 1.0, 1), 1000.0, 2.0), -INFINITY);  // too short
}

TEST(DemoSignal, StereoAt48kHzWithTwoSharpResonances) {
    const dsp::WavData wav = demo::make_demo_signal();
    EXPECT_EQ(wav.sample_rate, 48000u);
    EXPECT_EQ(wav.channels, 2);
    // Four seconds of two channels at 48 kHz make 2 × 4 × 48000 = 384000 samples.
    ASSERT_EQ(wav.samples.size(), 2u * 4 * 48000);
    float peak = 0.0f;
    for (float x : wav.samples) {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(x));
    }
    // The largest absolute sample is 0.5, and the first and last samples are exactly zero.
    EXPECT_NEAR(peak, 0.5f, 1e-6f);
    EXPECT_EQ(wav.samples.front(), 0.0f);
    EXPECT_EQ(wav.samples.back(), 0.0f);

    for (double hz : demo::RESONANCE_HZ) {
        SCOPED_TRACE(hz);
        const double at = demo::level_db_at(wav, hz, 0.5);
        // A third of an octave away on either side the noise is back at its own level.
        EXPECT_GT(at - demo::level_db_at(wav, hz * 0.8, 0.5), 14.0);
        EXPECT_GT(at - demo::level_db_at(wav, hz * 1.25, 0.5), 14.0);
    }
}

TEST(DemoSignal, SavedFileLoadsBack) {
    const auto path = std::filesystem::path(testing::TempDir()) /
                      ("korvel-demo-" + std::to_string(::getpid()) + ".wav");
    const dsp::WavData wav = demo::make_demo_signal();
    ASSERT_TRUE(dsp::save_wav(path.string().c_str(), wav));
    auto back = dsp::load_wav_file(path.string().c_str());
    // The file is removed before the assertions, so a failing check still leaves nothing behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back) << back.error();
    // Saving with no format given writes 32-bit float, and the samples must come back bit for bit.
    EXPECT_EQ(back.value().format, dsp::WavFormat::float32);
    EXPECT_EQ(back.value().data.samples, wav.samples);
}

}  // namespace
