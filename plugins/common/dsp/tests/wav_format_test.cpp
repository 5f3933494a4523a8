#include "dsp/wav_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp::WavFormat;

std::uint32_t get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

dsp::WavData wav_data(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate) {
    dsp::WavData d;
    d.samples = std::move(samples);
    d.channels = channels;
    d.sample_rate = rate;
    return d;
}

// Samples that every format holds exactly.
std::vector<float> grid_samples(std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(static_cast<int>((i * 7919) % 4001) - 2000) / 2048.0f;
    }
    return out;
}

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
        EXPECT_EQ(back.value().data.samples, d.samples);
        EXPECT_EQ(back.value().data.channels, c.channels);
        EXPECT_EQ(back.value().data.sample_rate, c.rate);
        EXPECT_EQ(back.value().data.frame_len, d.frame_len);
        EXPECT_EQ(back.value().data.root_note, d.root_note);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const Bytes b16 = dsp::f32_to_pcm16(std::span(&c.x, 1));
        const Bytes b24 = dsp::f32_to_pcm24(std::span(&c.x, 1));
        ASSERT_EQ(b16.size(), 2u);
        ASSERT_EQ(b24.size(), 3u);
        EXPECT_EQ(static_cast<std::int16_t>(b16[0] | b16[1] << 8), c.pcm16);
        std::int32_t v24 = b24[0] | b24[1] << 8 | b24[2] << 16;
        if (v24 & 0x800000) v24 -= 0x1000000;
        EXPECT_EQ(v24, c.pcm24);
    }
}

TEST(WavFormat, OddPcm24DataIsPadded) {
    auto bytes = dsp::write_wav_as(wav_data({0.5f}, 1, 48000), WavFormat::pcm24);
    ASSERT_TRUE(bytes);
    // "RIFF" header, "WAVE", "fmt " of 16, "data" of 3 plus the pad byte.
    ASSERT_EQ(bytes.value().size(), 12u + 24 + 8 + 4);
    EXPECT_EQ(get32(bytes.value(), 40), 3u);
    EXPECT_EQ(bytes.value().back(), 0);
    auto back = dsp::read_wav_file(bytes.value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value().data.samples, std::vector<float>{0.5f});
}

TEST(WavFormat, RefusesBlockAlignOverflowPerSampleSize) {
    EXPECT_TRUE(dsp::write_wav_as(wav_data({}, 21845, 8000), WavFormat::pcm24));
    auto wide = dsp::write_wav_as(wav_data({}, 21846, 8000), WavFormat::pcm24);
    ASSERT_FALSE(wide);
    EXPECT_STREQ(wide.error(), "too many channels for a WAV file");
    EXPECT_TRUE(dsp::write_wav_as(wav_data({}, 21846, 8000), WavFormat::pcm16));
}

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << command;
    }
    return out;
}

TEST(WavFormat, LoadsFilesAndSoxReadsEachFormat) {
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is missing: run scripts/setup";
    const auto dir =
        std::filesystem::path(testing::TempDir()) / ("korvel-wavfmt-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "x.wav").string();
    const dsp::WavData d = wav_data(grid_samples(2 * 301), 2, 88200);
    for (auto [format, bits, encoding] : {std::tuple{WavFormat::pcm16, "16", "Signed"},
                                          std::tuple{WavFormat::pcm24, "24", "Signed"},
                                          std::tuple{WavFormat::float32, "32", "Floating"}}) {
        SCOPED_TRACE(bits);
        ASSERT_TRUE(dsp::save_wav_as(path.c_str(), d, format));
        EXPECT_EQ(run("sox --i -b " + path), std::string(bits) + "\n");
        EXPECT_EQ(run("sox --i -e " + path).rfind(encoding, 0), 0u);
        EXPECT_EQ(run("sox --i -s " + path), "301\n");
        const std::string raw = run("sox " + path + " -t f32 -");
        std::vector<float> theirs(raw.size() / 4);
        std::memcpy(theirs.data(), raw.data(), theirs.size() * 4);
        EXPECT_EQ(theirs, d.samples);

        auto loaded = dsp::load_wav_file(path.c_str());
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded.value().format, format);
        EXPECT_EQ(loaded.value().data.samples, d.samples);
    }
    auto missing = dsp::load_wav_file((dir / "none.wav").c_str());
    ASSERT_FALSE(missing);
    EXPECT_STREQ(missing.error(), "No such file or directory");
    auto directory = dsp::load_wav_file(dir.c_str());
    ASSERT_FALSE(directory);
    EXPECT_STREQ(directory.error(), "Is a directory");
    std::filesystem::remove_all(dir);
}

}  // namespace
