// Interoperation with sox, an independent reader and writer of WAV files (a Linux program).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include <unistd.h>

#include "dsp/wav.h"
#include "dsp/wav_format.h"
#include "wav_test_support.h"

namespace {

using namespace wav_test;
using dsp::WavFormat;

// Runs a shell command and returns its standard output.
std::string run(const std::string& command) {
    // Collects the command's whole standard output through popen. A non-zero exit status is
    // recorded as a test failure, but the output gathered so far is still returned. Standard error
    // is not captured unless the command redirects it.
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    return out;
}

// Copies sox's raw f32 output into floats in host byte order. Any trailing bytes short of a whole
// float are dropped.
std::vector<float> floats_of(const std::string& raw) {
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
}

// sox is installed by scripts/setup; an independent reader checks what ours writes.
TEST(WavSox, SoxReadsOurFilesAndWeReadSoxFiles) {
    // A missing sox fails the test rather than skipping it; command -v exits non-zero when the
    // program cannot be found.
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is missing: run scripts/setup";
    const auto dir = scratch_dir();
    struct Case {
        std::uint16_t channels;
        std::uint32_t rate;
        std::size_t frames;
        std::optional<std::uint32_t> frame_len;
        // Optional extras, so that some files carry no frame length or root note at all. A root of
        // 0 checks that zero is kept as a value rather than read as absent.
        std::optional<std::uint8_t> root;
    } cases[] = {{2, 48000, 1000, {}, {}},
                 {1, 44100, 777, 2048, {}},
                 {6, 96000, 64, 11, 60},
                 {2, 192000, 3, {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.rate << " Hz");
        std::vector<float> samples(c.frames * c.channels);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // (i·7919) mod 2001 spans 0 to 2000, so every sample is a multiple of 1/1024 between
            // −1000/1024 and 1000/1024 and is exact in float. For example, i = 1 gives 1916, which
            // becomes 916/1024.
            samples[i] = static_cast<float>(static_cast<int>((i * 7919) % 2001) - 1000) / 1024.0f;
        }
        const auto path = (dir / "ours.wav").string();
        ASSERT_TRUE(dsp::save_wav(path.c_str(),
                                  wav_data(samples, c.channels, c.rate, c.frame_len, c.root)));
        EXPECT_EQ(run("sox --i -r " + path), std::to_string(c.rate) + "\n");
        EXPECT_EQ(run("sox --i -c " + path), std::to_string(c.channels) + "\n");
        // sox --i -s reports samples per channel, which is the frame count.
        EXPECT_EQ(run("sox --i -s " + path), std::to_string(c.frames) + "\n");
        // sox's own decoding of our file to f32 must reproduce the written samples exactly.
        expect_same_bits(floats_of(run("sox " + path + " -t f32 -")), samples);
    }

    const auto theirs = (dir / "theirs.wav").string();
    run("sox -n -r 44100 -c 2 -b 16 " + theirs + " synth 0.05 sine 440 sine 1000 2>&1");
    auto ours = dsp::read_wav(file_bytes(theirs));
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_EQ(ours.value().sample_rate, 44100u);
    EXPECT_EQ(ours.value().channels, 2);
    // 0.05 s at 44100 Hz is 2205 frames, which is 4410 samples in two channels.
    EXPECT_EQ(ours.value().samples.size(), 2u * 2205);
    // Our conversion of sox's 16-bit file must agree exactly with sox's own conversion of it to
    // f32.
    expect_same_bits(ours.value().samples, floats_of(run("sox " + theirs + " -t f32 -")));

    // sox writes more than 16 bits, or more than two channels, with an extensible header.
    struct Extensible {
        const char* input;
        const char* output;
        const char* length;
        dsp::WavFormat format;
        std::uint16_t channels;
        std::size_t frames;
    } extensible[] = {{"", "-b 24", "0.1", dsp::WavFormat::pcm24, 1, 4800},
                      {"-r 44100 -c 6", "-b 16", "882s", dsp::WavFormat::pcm16, 6, 882},
                      {"-r 96000 -c 3", "-b 24", "1920s", dsp::WavFormat::pcm24, 3, 1920}};
    // Each case leaves the header choice to sox. With no -r or -c given, 0.1 s is expected as 4800
    // frames of one channel, and a length ending in s counts samples.
    for (const Extensible& e : extensible) {
        SCOPED_TRACE(testing::Message() << e.input << " " << e.output);
        run("sox " + std::string(e.input) + " -n " + e.output + " " + theirs + " synth " +
            e.length + " sine 1000 2>&1");
        const Bytes bytes = file_bytes(theirs);
        ASSERT_GE(bytes.size(), 22u);
        // With "fmt " as the first chunk, its format tag sits at offset 20. Requiring 0xFFFE there
        // proves the reader's extensible path is the one being exercised.
        ASSERT_EQ(bytes[20] | bytes[21] << 8, 0xFFFE);
        auto file = dsp::read_wav_file(bytes);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file.value().format, e.format);
        EXPECT_EQ(file.value().data.channels, e.channels);
        EXPECT_EQ(file.value().data.samples.size(), e.frames * e.channels);
        expect_same_bits(file.value().data.samples, floats_of(run("sox " + theirs + " -t f32 -")));
    }
    std::filesystem::remove_all(dir);
}

TEST(WavSox, LoadsFilesAndSoxReadsEachFormat) {
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is missing: run scripts/setup";
    // A directory of its own under the test temp directory, named by process id so that concurrent
    // runs do not share it.
    const auto dir =
        std::filesystem::path(testing::TempDir()) / ("korvel-wavfmt-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "x.wav").string();
    // 301 stereo frames at 88200 Hz, so sox must report 301 samples per channel.
    const dsp::WavData d = wav_data(grid_samples(2 * 301), 2, 88200);
    for (auto [format, bits, encoding] : {std::tuple{WavFormat::pcm16, "16", "Signed"},
                                          std::tuple{WavFormat::pcm24, "24", "Signed"},
                                          std::tuple{WavFormat::float32, "32", "Floating"}}) {
        SCOPED_TRACE(bits);
        ASSERT_TRUE(dsp::save_wav_as(path.c_str(), d, format));
        EXPECT_EQ(run("sox --i -b " + path), std::string(bits) + "\n");
        // rfind from position 0 can only match at the start, so this checks that sox's encoding
        // name begins with the expected word.
        EXPECT_EQ(run("sox --i -e " + path).rfind(encoding, 0), 0u);
        EXPECT_EQ(run("sox --i -s " + path), "301\n");
        const std::string raw = run("sox " + path + " -t f32 -");
        std::vector<float> theirs(raw.size() / 4);
        std::memcpy(theirs.data(), raw.data(), theirs.size() * 4);
        // Exact equality requires grid_samples' values to survive 16-bit and 24-bit storage
        // unchanged.
        EXPECT_EQ(theirs, d.samples);

        auto loaded = dsp::load_wav_file(path.c_str());
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded.value().format, format);
        EXPECT_EQ(loaded.value().data.samples, d.samples);
    }
    auto missing = dsp::load_wav_file((dir / "none.wav").c_str());
    ASSERT_FALSE(missing);
    EXPECT_STREQ(missing.error(), "No such file or directory");
    // A directory exists but cannot be read as a file, so the error is the system's own text
    // rather than a WAV parsing error.
    auto directory = dsp::load_wav_file(dir.c_str());
    ASSERT_FALSE(directory);
    EXPECT_STREQ(directory.error(), "Is a directory");
    std::filesystem::remove_all(dir);
}

}  // namespace
