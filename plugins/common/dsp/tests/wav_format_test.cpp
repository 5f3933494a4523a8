/*
 * Writes WAV data in each sample format (16-bit PCM, 24-bit PCM and 32-bit float), reads it back,
 * and checks the reported format along with the frame length and root note extras. Further tests
 * pin the rounding and clamping of the float-to-integer conversion, the pad byte after odd 24-bit
 * data, channel limits that depend on the sample size, and the error text when loading a file that
 * is not there.
 */
#include "dsp/wav_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "wav_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp::WavFormat;

// Little-endian 32-bit read. The top byte is widened to uint32 before its shift by 24, so it never
// lands in int's sign bit.
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Builds WavData with samples, channel count and rate only, leaving both extras unset.
dsp::WavData wav_data(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate) {
    dsp::WavData d;
    d.samples = std::move(samples);
    d.channels = channels;
    d.sample_rate = rate;
    return d;
}

using wav_test::grid_samples;

TEST(WavFormat, EachFormatRoundTripsWithItsExtras) {
    struct Case {
        WavFormat format;
        std::uint16_t channels;
        std::uint32_t rate;
        std::size_t frames;
    } cases[] = {{WavFormat::pcm16, 2, 44100, 100},
                 {WavFormat::pcm24, 1, 48000, 33},
                 {WavFormat::float32, 3, 96000, 7},
                 {WavFormat::pcm24, 2, 192000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.format) << ", " << c.channels);
        dsp::WavData d = wav_data(grid_samples(c.frames * c.channels), c.channels, c.rate);
        d.frame_len = 256;
        d.root_note = 57;
        auto bytes = dsp::write_wav_as(d, c.format);
        ASSERT_TRUE(bytes) << bytes.error();
        auto back = dsp::read_wav_file(bytes.value());
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back.value().format, c.format);
        // Exact equality holds only if grid_samples produces values that every format stores
        // without loss.
        EXPECT_EQ(back.value().data.samples, d.samples);
        EXPECT_EQ(back.value().data.channels, c.channels);
        EXPECT_EQ(back.value().data.sample_rate, c.rate);
        EXPECT_EQ(back.value().data.frame_len, d.frame_len);
        EXPECT_EQ(back.value().data.root_note, d.root_note);
        // The RIFF size field counts everything after itself, so it equals the file size minus 8.
        EXPECT_EQ(get32(bytes.value(), 4) + 8, bytes.value().size());
    }
}

TEST(WavFormat, FloatIsWhatWriteWavWrites) {
    const dsp::WavData d = wav_data({0.1f, -0.2f, 0.3f}, 1, 48000);
    EXPECT_EQ(dsp::write_wav_as(d, WavFormat::float32).value(), dsp::write_wav(d).value());
}

TEST(WavFormat, IntegerSamplesAreRoundedAndClamped) {
    const float nan = std::nanf("");
    struct Case {
        float x;
        std::int32_t pcm16, pcm24;
    } cases[] = {
        {0.0f, 0, 0},
        {1.0f, 32767, 8388607},
        {-1.0f, -32768, -8388608},
        {5.0f, 32767, 8388607},
        {-INFINITY, -32768, -8388608},
        {nan, 0, 0},
        {0.5f / 32768, 1, 128},  // half a step rounds away from zero
        {-0.5f / 32768, -1, -128},
        {0.49f / 32768, 0, 125},
        {0.5f / 8388608, 0, 1},
    };
    // Samples are scaled by 32768 or 8388608, rounded half away from zero and clamped, and NaN
    // gives 0. So 1.0 clamps to 32767, and 0.5/32768 is half a 16-bit step, which rounds to 1, or
    // exactly 128 24-bit steps. 0.49/32768 is 125.44 24-bit steps, giving 125. 0.5/8388608 is
    // 1/512 of a 16-bit step, giving 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const Bytes b16 = dsp::f32_to_pcm16(std::span(&c.x, 1));
        const Bytes b24 = dsp::f32_to_pcm24(std::span(&c.x, 1));
        ASSERT_EQ(b16.size(), 2u);
        ASSERT_EQ(b24.size(), 3u);
        EXPECT_EQ(static_cast<std::int16_t>(b16[0] | b16[1] << 8), c.pcm16);
        std::int32_t v24 = b24[0] | b24[1] << 8 | b24[2] << 16;
        // Sign-extends the 24-bit value: when bit 23 is set, subtracting 2^24 gives the negative
        // number.
        if (v24 & 0x800000) v24 -= 0x1000000;
        EXPECT_EQ(v24, c.pcm24);
    }
}

TEST(WavFormat, OddPcm24DataIsPadded) {
    auto bytes = dsp::write_wav_as(wav_data({0.5f}, 1, 48000), WavFormat::pcm24);
    ASSERT_TRUE(bytes);
    // "RIFF" header, "WAVE", "fmt " of 16, "data" of 3 plus the pad byte.
    ASSERT_EQ(bytes.value().size(), 12u + 24 + 8 + 4);
    // The data size field at offset 40 records the 3 true bytes, and the pad byte after them is
    // not counted.
    EXPECT_EQ(get32(bytes.value(), 40), 3u);
    EXPECT_EQ(bytes.value().back(), 0);
    auto back = dsp::read_wav_file(bytes.value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value().data.samples, std::vector<float>{0.5f});
}

TEST(WavFormat, RefusesBlockAlignOverflowPerSampleSize) {
    // Block align is a 16-bit field. 21845 channels × 3 bytes is 65535 and fits, while 21846 × 3
    // is 65538 and is refused. The same 21846 channels at 2 bytes each make 43692, which fits for
    // 16-bit.
    EXPECT_TRUE(dsp::write_wav_as(wav_data({}, 21845, 8000), WavFormat::pcm24));
    auto wide = dsp::write_wav_as(wav_data({}, 21846, 8000), WavFormat::pcm24);
    ASSERT_FALSE(wide);
    EXPECT_STREQ(wide.error(), "too many channels for a WAV file");
    EXPECT_TRUE(dsp::write_wav_as(wav_data({}, 21846, 8000), WavFormat::pcm16));
}

// A missing file comes back as the system's description of the error.
TEST(WavFormat, LoadingAMissingFileGivesTheFileError) {
    const auto dir = wav_test::scratch_dir();
    auto missing = dsp::load_wav_file(wav_test::utf8(dir / "none.wav").c_str());
    ASSERT_FALSE(missing);
    EXPECT_STREQ(missing.error(), "No such file or directory");
    // Removes the scratch directory and everything in it.
    std::filesystem::remove_all(dir);
}

}  // namespace
