/*
 * Tests the WAV reader and writer against files assembled byte by byte. riff() builds a RIFF/WAVE
 * image from Chunk values, which may carry a false size field or leave out a pad byte, and small
 * builders make the fmt, data and text chunk bodies. Reader tests cover sample conversion,
 * dropping partial frames, extensible headers, chunk order and padding, the error text of each
 * malformed input, and the frame length and root note taken from clm and smpl chunks. Writer tests
 * pin the byte layout, whole-frame and channel rules, header overflow limits, and saving under
 * various paths.
 */
#include "dsp/wav.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dsp/wav_format.h"
#include "wav_layout.h"
#include "wav_test_support.h"

namespace {

using namespace wav_test;

// Little-endian append, low byte first.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Little-endian 32-bit read at a byte offset. The top byte is widened first, so the shift by 24
// stays unsigned.
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// The four-character chunk id starting at a byte offset.
std::string id_at(const Bytes& b, std::size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

// A chunk as it is to appear in a test file: size_field replaces the true size when given, and
// pad false leaves out the pad byte of an odd size.
struct Chunk {
    std::string id;
    Bytes data;
    std::optional<std::uint32_t> size_field = {};
    bool pad = true;
};

// Chunks are written in the given order, each as id, size field, data, then a zero pad byte after
// odd data unless pad is false. The RIFF size is filled in last, as the count of bytes after the
// size field.
Bytes riff(const std::vector<Chunk>& chunks) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        put32(b, c.size_field.value_or(static_cast<std::uint32_t>(c.data.size())));
        b.insert(b.end(), c.data.begin(), c.data.end());
        if (c.pad && c.data.size() % 2) b.push_back(0);
    }
    const auto riff_size = static_cast<std::uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff_size, 4);  // never read; kept plausible anyway
    return b;
}

// Builds the 16-byte base fmt body: tag, channels, rate, byte rate, block align and bits. For 2
// channels of 16 bits at 48000 Hz, the byte rate is 192000 and the block align is 4.
Chunk fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes d;
    put16(d, tag);
    put16(d, channels);
    put32(d, rate);
    put32(d, rate * channels * bits / 8);
    put16(d, static_cast<std::uint16_t>(channels * bits / 8));
    put16(d, bits);
    return {"fmt ", d};
}
// The KSDATAFORMAT sub-format GUIDs for PCM (tag 1) and IEEE float (tag 3), as stored.
Bytes sub_format_guid(std::uint8_t tag) {
    return {tag, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
}
// A WAVE_FORMAT_EXTENSIBLE "fmt " chunk of 40 bytes (extension size 22).
Chunk extensible_fmt(const Bytes& guid, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits, std::uint16_t valid_bits) {
    // Starts from a base body tagged 0xFFFE and appends the extension: 16 + 2 + 2 + 4 + 16 = 40
    // bytes in all.
    Chunk c = fmt(0xFFFE, channels, rate, bits);
    put16(c.data, 22);
    // Valid bits are set separately, so a test can make them differ from the container's bits.
    put16(c.data, valid_bits);
    put32(c.data, 0);  // channel mask, not read
    c.data.insert(c.data.end(), guid.begin(), guid.end());
    return c;
}
Chunk pcm16_fmt(std::uint16_t channels = 2, std::uint32_t rate = 48000) {
    return fmt(1, channels, rate, 16);
}
Chunk data(Bytes d) {
    return {"data", std::move(d)};
}
Chunk text_chunk(const std::string& id, const std::string& text) {
    return {id, Bytes(text.begin(), text.end())};
}
// Each float is stored as its IEEE bit pattern, little-endian.
Bytes floats(std::initializer_list<float> xs) {
    Bytes b;
    for (float x : xs) {
        std::uint32_t bits;
        std::memcpy(&bits, &x, 4);
        put32(b, bits);
    }
    return b;
}

TEST(WavRead, MinimalFileHasNoSamples) {
    const Bytes file = riff({pcm16_fmt(), data({})});
    // 12 bytes of RIFF header, 24 of fmt chunk and 8 of an empty data chunk.
    ASSERT_EQ(file.size(), 44u);
    auto wav = dsp::read_wav(file);
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_TRUE(wav.value().samples.empty());
    EXPECT_EQ(wav.value().channels, 2);
    EXPECT_EQ(wav.value().sample_rate, 48000u);
    // Without clm or smpl chunks, neither extra is set.
    EXPECT_FALSE(wav.value().frame_len);
    EXPECT_FALSE(wav.value().root_note);
}

// Samples cut short at the end are dropped, and so is a frame cut short, so what is read writes
// back and reads again unchanged.
TEST(WavRead, ConvertsEachFormatAndDropsPartialFrames) {
    // A 16-bit code is divided by 32768 and a 24-bit code by 8388608. The most negative codes
    // therefore give exactly −1, the most positive give 32767/32768 and 8388607/8388608, and an
    // all-ones 16-bit code gives −1/32768. In the six-channel 24-bit case a frame is 18 bytes, so
    // 19 bytes keep one frame of zeros.
    const float max16 = 32767.0f / 32768.0f, max24 = 8388607.0f / 8388608.0f;
    struct Case {
        const char* name;
        Chunk format;
        Bytes bytes;
        std::vector<float> want;
    } cases[] = {
        {"pcm16 extremes",
         fmt(1, 1, 48000, 16),
         {0x00, 0x80, 0xFF, 0x7F, 0, 0, 0xFF, 0xFF},
         {-1.0f, max16, 0.0f, -1.0f / 32768}},
        {"pcm24 extremes",
         fmt(1, 1, 48000, 24),
         {0, 0, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF},
         {-1.0f, max24, -1.0f / 8388608}},
        {"float as it stands",
         fmt(3, 1, 48000, 32),
         floats({0.5f, -2.0f, 1e-30f}),
         {0.5f, -2.0f, 1e-30f}},
        {"pcm16 of 5 bytes", fmt(1, 1, 48000, 16), {0, 0x40, 0, 0xC0, 0x7F}, {0.5f, -0.5f}},
        {"pcm24 of 5 bytes", fmt(1, 1, 48000, 24), {0, 0, 0x40, 0, 0}, {0.5f}},
        {"float of 5 bytes", fmt(3, 1, 48000, 32), {0, 0, 0x80, 0x3F, 0x12}, {1.0f}},
        {"pcm16 stereo, 3 of 4 bytes of the second frame",
         fmt(1, 2, 48000, 16),
         {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00},
         {0.5f, -0.5f}},
        {"pcm16 stereo, one sample of the second frame",
         fmt(1, 2, 48000, 16),
         {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20},
         {0.5f, -0.5f}},
        {"pcm24 stereo, 9 bytes",
         fmt(1, 2, 48000, 24),
         {0, 0, 0x40, 0, 0, 0xC0, 0, 0, 0x20},
         {0.5f, -0.5f}},
        {"float in three channels, 5 samples",
         fmt(3, 3, 48000, 32),
         floats({0.25f, -0.75f, 1.0f, 2.0f, 3.0f}),
         {0.25f, -0.75f, 1.0f}},
        {"pcm16 stereo, half a frame only", fmt(1, 2, 48000, 16), {0x00, 0x40}, {}},
        {"pcm24 extensible in six channels, 19 bytes",
         extensible_fmt(sub_format_guid(1), 6, 48000, 24, 24),
         Bytes(19, 0),
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = dsp::read_wav_file(riff({c.format, data(c.bytes)}));
        ASSERT_TRUE(first) << first.error();
        expect_same_bits(first.value().data.samples, c.want);
        // Writing the samples back in the format first read, and again as float, then reading
        // them, must reproduce the same samples and channel count.
        for (const dsp::WavFormat format : {first.value().format, dsp::WavFormat::float32}) {
            auto bytes = dsp::write_wav_as(first.value().data, format);
            ASSERT_TRUE(bytes) << bytes.error();
            auto again = dsp::read_wav(bytes.value());
            ASSERT_TRUE(again) << again.error();
            expect_same_bits(again.value().samples, c.want);
            EXPECT_EQ(again.value().channels, first.value().data.channels);
        }
    }
}

// An extensible header reads exactly as the plain one it stands for: samples, channels, rate and
// the sample format the samples came in.
TEST(WavRead, ExtensibleHeaderReadsAsThePlainFormat) {
    const float max16 = 32767.0f / 32768.0f, max24 = 8388607.0f / 8388608.0f;
    struct Case {
        const char* name;
        Chunk extensible;
        Chunk plain;
        Bytes bytes;
        std::vector<float> want;
        dsp::WavFormat format;
    } cases[] = {
        {"pcm16 stereo",
         extensible_fmt(sub_format_guid(1), 2, 44100, 16, 16),
         fmt(1, 2, 44100, 16),
         {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0xC0},
         {-1.0f, max16, 0.5f, -0.5f},
         dsp::WavFormat::pcm16},
        {"pcm24 mono",
         extensible_fmt(sub_format_guid(1), 1, 48000, 24, 24),
         fmt(1, 1, 48000, 24),
         {0, 0, 0x80, 0xFF, 0xFF, 0x7F, 0, 0, 0x40},
         {-1.0f, max24, 0.5f},
         dsp::WavFormat::pcm24},
        {"float stereo",
         extensible_fmt(sub_format_guid(3), 2, 96000, 32, 32),
         fmt(3, 2, 96000, 32),
         floats({0.5f, -2.0f}),
         {0.5f, -2.0f},
         dsp::WavFormat::float32},
        {"pcm16 in six channels",
         extensible_fmt(sub_format_guid(1), 6, 48000, 16, 16),
         fmt(1, 6, 48000, 16),
         {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0, 0x00, 0x10, 0x00, 0xF0},
         {0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f},
         dsp::WavFormat::pcm16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same sample bytes are read once under the extensible header and once under its plain
        // counterpart.
        auto ext = dsp::read_wav_file(riff({c.extensible, data(c.bytes)}));
        ASSERT_TRUE(ext) << ext.error();
        auto plain = dsp::read_wav_file(riff({c.plain, data(c.bytes)}));
        ASSERT_TRUE(plain) << plain.error();
        expect_same_bits(ext.value().data.samples, c.want);
        expect_same_bits(plain.value().data.samples, c.want);
        EXPECT_EQ(ext.value().format, c.format);
        EXPECT_EQ(ext.value().data.channels, plain.value().data.channels);
        EXPECT_EQ(ext.value().data.sample_rate, plain.value().data.sample_rate);
    }
}

TEST(WavRead, ConvertersScaleByPowersOfTwo) {
    // The code 0x0001 becomes 2^-15, and the odd trailing byte is ignored. In 24 bits, 0xFFFFFF is
    // −1 and gives −2^-23.
    EXPECT_EQ(dsp::pcm16_to_f32(Bytes{0x01, 0x00, 0xFF}), std::vector<float>{0x1p-15f});
    EXPECT_EQ(dsp::pcm24_to_f32(Bytes{0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00}),
              (std::vector<float>{-0x1p-23f, 0x1p-23f}));
}

TEST(WavRead, ChunkOrderAndPadding) {
    // One stereo frame each: {0.5, -0.5} and {-0.5, 0.5}; two mono frames as mono.
    const Bytes one = {0x00, 0x40, 0x00, 0xC0}, two = {0x00, 0xC0, 0x00, 0x40};
    // These cases pin the chunk walk's rules. An fmt applies only to data after it, and a later
    // fmt or data replaces an earlier one. An fmt too short to read is passed over, and an
    // extensible fmt with an unsupported sub-format is overridden by a later plain one before
    // data. A missing pad after an odd final chunk is accepted, and float data need not sit on a
    // 4-byte boundary.
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        std::vector<float> want;
        std::uint16_t channels;
    } cases[] = {
        {"unknown chunks are skipped",
         {{"LIST", {1, 2, 3, 4}}, pcm16_fmt(), {"junk", {9}}, data(one)},
         {0.5f, -0.5f},
         2},
        {"odd chunk is followed after its pad byte",
         {pcm16_fmt(), {"junk", {1, 2, 3}}, data(one)},
         {0.5f, -0.5f},
         2},
        {"later fmt replaces earlier",
         {pcm16_fmt(2), fmt(1, 1, 48000, 16), data(one)},
         {0.5f, -0.5f},
         1},
        {"later data replaces earlier", {pcm16_fmt(), data(one), data(two)}, {-0.5f, 0.5f}, 2},
        {"data reads the fmt known at its moment",
         {pcm16_fmt(), data(one), fmt(3, 2, 48000, 32)},
         {0.5f, -0.5f},
         2},
        {"short fmt is skipped",
         {pcm16_fmt(), {"fmt ", {3, 0, 1, 0}}, data(one)},
         {0.5f, -0.5f},
         2},
        {"a later plain fmt replaces a refused extensible one",
         {extensible_fmt(sub_format_guid(2), 2, 48000, 16, 16), pcm16_fmt(), data(one)},
         {0.5f, -0.5f},
         2},
        {"odd last chunk without its pad byte",
         {pcm16_fmt(), data(one), {"junk", {7}, {}, false}},
         {0.5f, -0.5f},
         2},
        {"odd data without its pad byte",
         {pcm16_fmt(), {"data", {0x00, 0x40, 0x00, 0xC0, 0x11}, {}, false}},
         {0.5f, -0.5f},
         2},
        // A 2-byte chunk first puts the float data at an offset of 2 modulo 4.
        {"float data off 4-byte alignment",
         {{"junk", {0, 0}}, fmt(3, 1, 48000, 32), data(floats({0.25f, -0.75f}))},
         {0.25f, -0.75f},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // read_wav returns the bare WavData without the sample format that read_wav_file also
        // reports.
        auto wav = dsp::read_wav(riff(c.chunks));
        ASSERT_TRUE(wav) << wav.error();
        expect_same_bits(wav.value().samples, c.want);
        EXPECT_EQ(wav.value().channels, c.channels);
    }
}

TEST(WavRead, IgnoresAShortTail) {
    // 1 to 7 stray bytes are fewer than the 8 of a chunk header, so they cannot start a chunk and
    // are ignored.
    for (std::size_t stray = 1; stray <= 7; ++stray) {
        SCOPED_TRACE(stray);
        Bytes file = riff({pcm16_fmt(1), data({0x00, 0x40})});
        file.insert(file.end(), stray, 0xEE);
        auto wav = dsp::read_wav(file);
        ASSERT_TRUE(wav) << wav.error();
        EXPECT_EQ(wav.value().samples, std::vector<float>{0.5f});
    }
}

TEST(WavRead, MalformedInputsGiveTheirError) {
    // A valid 46-byte file (12 + 24 + 8 + 2) that the cases cut short or alter.
    const Bytes good = riff({pcm16_fmt(), data({0, 0})});
    Bytes not_riff = good, not_wave = good;
    not_riff[0] = 'r';
    // Offset 11 holds the last letter of "WAVE".
    not_wave[11] = 'F';
    // An extension size of 22 with the GUID's last byte missing.
    Chunk short_extension = extensible_fmt(sub_format_guid(1), 2, 48000, 16, 16);
    // Dropping one byte leaves 21 bytes after an extension size that claims 22.
    short_extension.data.pop_back();
    // The 19-byte file is the header plus 7 bytes of a chunk header, which the walk takes as a
    // short tail, so the complaint is a missing fmt. The 30-byte file ends inside the fmt body,
    // which spans offsets 20 to 36. The unknown chunk claiming 3 bytes shows that even skipped
    // chunks must fit in the file.
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"empty", {}, "expected RIFF/WAVE"},
        {"11 bytes", Bytes(good.begin(), good.begin() + 11), "expected RIFF/WAVE"},
        {"no RIFF", not_riff, "expected RIFF/WAVE"},
        {"no WAVE", not_wave, "expected RIFF/WAVE"},
        {"19 bytes", Bytes(good.begin(), good.begin() + 19), "missing fmt chunk"},
        {"truncated fmt", Bytes(good.begin(), good.begin() + 30), "truncated chunk"},
        {"truncated data", Bytes(good.begin(), good.end() - 1), "truncated chunk"},
        // 20 + 0xFFFFFFF4 wraps to 8 in 32 bits.
        {"size wrapping 32 bits", riff({{"fmt ", Bytes(16), 0xFFFFFFF4u}}), "truncated chunk"},
        {"data size 0xFFFFFFFF", riff({pcm16_fmt(), {"data", {0, 0}, 0xFFFFFFFFu}}),
         "truncated chunk"},
        {"unknown chunk past the end", riff({pcm16_fmt(), data({0, 0}), {"junk", {1}, 3}}),
         "truncated chunk"},
        {"no chunks", riff({{"junk", {}}}), "missing fmt chunk"},
        {"zero channels", riff({fmt(1, 0, 48000, 16), data({})}), "missing fmt chunk"},
        {"zero rate", riff({fmt(1, 2, 0, 16), data({})}), "missing fmt chunk"},
        {"only a short fmt", riff({{"fmt ", Bytes(14, 1)}}), "missing fmt chunk"},
        {"data after only a short fmt", riff({{"fmt ", Bytes(14, 1)}, data({})}),
         "unsupported sample format"},
        {"no data", riff({pcm16_fmt()}), "missing data chunk"},
        {"data before fmt", riff({data({0, 0}), pcm16_fmt()}), "unsupported sample format"},
        {"8-bit PCM", riff({fmt(1, 2, 48000, 8), data({})}), "unsupported sample format"},
        {"32-bit PCM", riff({fmt(1, 2, 48000, 32), data({})}), "unsupported sample format"},
        {"64-bit float", riff({fmt(3, 2, 48000, 64), data({})}), "unsupported sample format"},
        {"extensible without its extension", riff({fmt(0xFFFE, 2, 48000, 16), data({})}),
         "bad extensible fmt chunk"},
        {"extensible with a short extension", riff({short_extension, data({})}),
         "bad extensible fmt chunk"},
        {"extensible ADPCM", riff({extensible_fmt(sub_format_guid(2), 2, 48000, 16, 16), data({})}),
         "unsupported extensible sub-format (PCM or IEEE float only)"},
        // The ambisonic B-format PCM GUID: tag 1 in front of another GUID's tail.
        {"extensible PCM of another family",
         riff({extensible_fmt(
                   {1, 0, 0, 0, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0, 0, 0}, 2,
                   48000, 16, 16),
               data({})}),
         "unsupported extensible sub-format (PCM or IEEE float only)"},
        {"extensible 20 of 24 bits",
         riff({extensible_fmt(sub_format_guid(1), 2, 48000, 24, 20), data({})}),
         "unsupported extensible format: valid bits differ from the container"},
        {"extensible 24 of 32 bits",
         riff({extensible_fmt(sub_format_guid(1), 2, 48000, 32, 24), data({})}),
         "unsupported extensible format: valid bits differ from the container"},
        {"extensible 8-bit PCM",
         riff({extensible_fmt(sub_format_guid(1), 2, 48000, 8, 8), data({})}),
         "unsupported sample format"},
        {"overlong UTF-8 in clm", riff({{"clm ", {'<', '!', '>', 0xC0, 0x80}}}), "bad clm chunk"},
        {"surrogate in clm", riff({{"clm ", {0xED, 0xA0, 0x80}}}), "bad clm chunk"},
        {"cut sequence in clm", riff({{"clm ", {'<', '!', '>', '1', 0xE2, 0x80}}}),
         "bad clm chunk"},
        {"walk ends at the first failure", riff({{"clm ", {0xFF}}, pcm16_fmt(), data({0, 0})}),
         "bad clm chunk"},
    };
    // An fmt with zero channels or zero rate counts as none. A data chunk met with no usable fmt
    // gives the sample-format error, and an 8-bit extensible fmt passes the sub-format check but
    // fails on its bits. clm text must be valid UTF-8, and a bad clm ends the walk before any
    // later chunk is read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wav = dsp::read_wav(c.file);
        ASSERT_FALSE(wav);
        EXPECT_STREQ(wav.error(), c.error);
    }
}

TEST(WavRead, FrameLengthFromClmText) {
    // The text must begin with <!>, followed by any whitespace (ASCII or not, such as U+3000 or
    // U+00A0), at most one +, ASCII decimal digits up to 4294967295, and then whitespace or the
    // end. Anything else gives no length; 4294967296 is one past the 32-bit range.
    struct Case {
        std::string text;
        std::optional<std::uint32_t> want;
    } cases[] = {
        {"<!>2048 00000000 wavetable (Varnholt)", 2048},
        {"<!>  +64", 64},
        {"<!>\t\n4294967295\xE3\x80\x80rest", 4294967295u},
        {"<!>\xC2\xA0"
         "7",
         7},  // no-break space separates too
        {"<!>-5", {}},
        {"<!>", {}},
        {"<!>   ", {}},
        {"<!>+", {}},
        {"<!>++1", {}},
        {"<!>4294967296", {}},
        {"<!>12ab", {}},
        {"<!>\xD9\xA1", {}},  // a digit, but not an ASCII one
        {"<!", {}},
        {"x<!>12", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto wav = dsp::read_wav(riff({pcm16_fmt(), text_chunk("clm ", c.text), data({})}));
        ASSERT_TRUE(wav) << wav.error();
        EXPECT_EQ(wav.value().frame_len, c.want);
    }
    // A later clm replaces an earlier one even when its own text yields no length.
    auto later = dsp::read_wav(
        riff({text_chunk("clm ", "<!>5"), text_chunk("clm ", "none"), pcm16_fmt(), data({})}));
    ASSERT_TRUE(later);
    EXPECT_FALSE(later.value().frame_len);
}

TEST(WavRead, RootNoteFromSmpl) {
    Bytes smpl(36, 0);
    // Offset 12 of the smpl data holds the root note.
    smpl[12] = 60;
    smpl[13] = 1;  // only the low byte counts
    auto wav = dsp::read_wav(riff({pcm16_fmt(), {"smpl", smpl}, data({})}));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav.value().root_note, std::optional<std::uint8_t>{60});

    // 15 bytes end one short of the four-byte field at offset 12, so no root note is read.
    auto short_smpl = dsp::read_wav(riff({pcm16_fmt(), {"smpl", Bytes(15, 60)}, data({})}));
    ASSERT_TRUE(short_smpl);
    EXPECT_FALSE(short_smpl.value().root_note);
}

// On failure, records a test failure and returns an empty buffer, so the calling test can carry
// on.
Bytes write(const dsp::WavData& d) {
    auto bytes = dsp::write_wav(d);
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? bytes.value() : Bytes{};
}

TEST(WavWrite, LayoutOfTheFile) {
    const Bytes plain = write(wav_data({0.1f, 0.2f, 0.3f, 0.4f}, 2, 48000));
    // Four floats in two channels: 12 (RIFF) + 26 (fmt of 18 bytes, with a zero extension size) +
    // 12 (fact) + 24 (data of 16 bytes) = 74. The RIFF size is then 74 − 8 = 66.
    ASSERT_EQ(plain.size(), 74u);
    EXPECT_EQ(get32(plain, 4), 66u);
    EXPECT_EQ(id_at(plain, 12), "fmt ");
    EXPECT_EQ(get32(plain, 16), 18u);
    EXPECT_EQ(get32(plain, 20), 0x00020003u);  // tag 3, 2 channels
    EXPECT_EQ(get32(plain, 24), 48000u);
    EXPECT_EQ(get32(plain, 28), 48000u * 8);
    EXPECT_EQ(get32(plain, 32), 0x00200008u);  // block align 8, 32 bits
    EXPECT_EQ(id_at(plain, 38), "fact");
    // The fact chunk holds the frame count, which is 2.
    EXPECT_EQ(get32(plain, 46), 2u);
    EXPECT_EQ(id_at(plain, 50), "data");
    EXPECT_EQ(get32(plain, 54), 16u);

    const Bytes clm = write(wav_data({0.1f, 0.2f, 0.3f, 0.4f}, 2, 48000, 2048));
    // The clm chunk adds 8 + 37 bytes of text + 1 pad byte = 46 and sits before data. Its pad byte
    // is at 58 + 37 = 95.
    ASSERT_EQ(clm.size(), 74u + 46);
    EXPECT_EQ(get32(clm, 4), 66u + 46);
    EXPECT_EQ(id_at(clm, 50), "clm ");
    EXPECT_EQ(get32(clm, 54), 37u);
    EXPECT_EQ(std::string(clm.begin() + 58, clm.begin() + 95),
              "<!>2048 00000000 wavetable (Varnholt)");
    EXPECT_EQ(clm[95], 0);
    EXPECT_EQ(id_at(clm, 96), "data");

    const Bytes smpl = write(wav_data({0.1f, 0.2f, 0.3f, 0.4f}, 2, 48000, {}, 69));
    ASSERT_EQ(smpl.size(), 74u + 44);
    EXPECT_EQ(id_at(smpl, 50), "smpl");
    EXPECT_EQ(get32(smpl, 54), 36u);
    // Offset 8 of the smpl data is the sample period in nanoseconds: 10^9 / 48000 = 20833.3,
    // rounded to 20833.
    EXPECT_EQ(get32(smpl, 58 + 8), 20833u);
    EXPECT_EQ(get32(smpl, 58 + 12), 69u);
    EXPECT_EQ(id_at(smpl, 94), "data");
}

TEST(WavWrite, WholeFramesAndAtLeastOneChannel) {
    // Five samples in two channels make two whole frames. The fifth sample is not written, so the
    // fact count is 2 and the data is 16 bytes.
    const Bytes partial = write(wav_data({1, 2, 3, 4, 5}, 2, 44100));
    EXPECT_EQ(get32(partial, 46), 2u);
    EXPECT_EQ(get32(partial, 54), 16u);
    EXPECT_EQ(partial.size(), 74u);

    // Zero channels is written as one channel, with tag 3.
    const Bytes mono = write(wav_data({1, 2, 3}, 0, 44100));
    EXPECT_EQ(get32(mono, 20), 0x00010003u);
    EXPECT_EQ(get32(mono, 46), 3u);
}

// The period is 10^9 / rate rounded to nearest, halves up, then clamped to 1 .. 10^9. For example,
// 44100 gives 22675.7 → 22676, 400000000 gives 2.5 → 3, 80000000 gives 12.5 → 13, and 2^30 − 1
// gives 0.93 → 1. Rates 0 and 1 both give 10^9.
TEST(WavWrite, SamplePeriodIsRoundedAndClamped) {
    struct Case {
        std::uint32_t rate, period;
    } cases[] = {{48000, 20833}, {44100, 22676}, {0, 1000000000}, {1, 1000000000},
                 {3, 333333333}, {400000000, 3}, {80000000, 13},  {(1u << 30) - 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const Bytes b = write(wav_data({}, 1, c.rate, {}, 60));
        EXPECT_EQ(get32(b, 58 + 8), c.period);
    }
}

TEST(WavWrite, RoundTripsThroughTheReader) {
    // 1e-38 is below the smallest normal float, and −0.0 and 3.5 lie outside the usual sample
    // range; a float file must still return each of them unchanged.
    const std::vector<float> six = {0.0f, -1.0f, 1.0f, 1e-38f, -0.0f, 3.5f};
    const dsp::WavData cases[] = {
        wav_data(six, 2, 48000),
        wav_data(six, 3, 96000, 64),
        wav_data(six, 1, 44100, {}, 127),
        wav_data(six, 0, 192000, 4294967295u, 0),
        wav_data({1, 2, 3, 4, 5, 6, 7}, 2, 8000),  // the last, partial frame is dropped
        wav_data({}, 6, 22050),
    };
    for (const dsp::WavData& d : cases) {
        SCOPED_TRACE(testing::Message() << d.channels << " channels, " << d.sample_rate << " Hz");
        auto back = dsp::read_wav(write(d));
        ASSERT_TRUE(back) << back.error();
        // The expected result has at least one channel and samples cut to whole frames: 7 samples
        // in 2 channels keep 6.
        const std::uint16_t channels = std::max<std::uint16_t>(d.channels, 1);
        const std::size_t whole = d.samples.size() / channels * channels;
        expect_same_bits(back.value().samples,
                         std::vector<float>(d.samples.begin(), d.samples.begin() + whole));
        EXPECT_EQ(back.value().channels, channels);
        EXPECT_EQ(back.value().sample_rate, d.sample_rate);
        EXPECT_EQ(back.value().frame_len, d.frame_len);
        EXPECT_EQ(back.value().root_note, d.root_note);
    }
    // A file with rate 0 is written, but reading it fails because a zero-rate fmt counts as
    // missing.
    auto no_rate = dsp::read_wav(write(wav_data(six, 2, 0)));
    ASSERT_FALSE(no_rate);
    EXPECT_STREQ(no_rate.error(), "missing fmt chunk");
}

// Integer-coded samples read as floats must come back the same after being rewritten as a float
// file and read again.
TEST(WavWrite, IntegerFormatsSurviveFloatRewrite) {
    const Bytes pcm16 = {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12, 0xCC, 0xED};
    const Bytes pcm24 = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x56, 0x34, 0x12};
    struct Case {
        const char* name;
        Chunk format;
        Bytes bytes;
    } cases[] = {{"pcm16", fmt(1, 2, 44100, 16), pcm16}, {"pcm24", fmt(1, 3, 88200, 24), pcm24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = dsp::read_wav(riff({c.format, data(c.bytes)}));
        ASSERT_TRUE(first) << first.error();
        auto again = dsp::read_wav(write(first.value()));
        ASSERT_TRUE(again) << again.error();
        expect_same_bits(again.value().samples, first.value().samples);
        EXPECT_EQ(again.value().channels, first.value().channels);
        EXPECT_EQ(again.value().sample_rate, first.value().sample_rate);
    }
}

TEST(WavWrite, RefusesHeadersThatWouldOverflow) {
    // Block align is a 16-bit field: 16384 channels × 4 bytes is 65536, one past its range, while
    // 16383 × 4 = 65532 fits.
    auto wide = dsp::write_wav(wav_data({0.0f}, 16384, 48000));
    ASSERT_FALSE(wide);
    EXPECT_STREQ(wide.error(), "too many channels for a WAV file");
    EXPECT_TRUE(dsp::write_wav(wav_data({0.0f}, 16383, 48000)));

    // The byte rate is 32 bits: 2^30 × 4 bytes = 2^32 overflows it, while 2^30 − 1 fits.
    auto fast = dsp::write_wav(wav_data({0.0f}, 1, 1u << 30));
    ASSERT_FALSE(fast);
    EXPECT_STREQ(fast.error(), "sample rate too high for a WAV file");
    EXPECT_TRUE(dsp::write_wav(wav_data({0.0f}, 1, (1u << 30) - 1)));

    // Files too large to build in a test: the layout check alone.
    using dsp::wav_detail::float_wav_layout;
    const std::uint64_t max32 = 0xFFFFFFFFu;
    // The RIFF size is 50 + extra + 4 × channels × frames and must fit in 32 bits; the 50 is the
    // WAVE tag, fmt, fact and data header (4 + 26 + 12 + 8). 16383 × 65539 × 4 = 4294901748 fits,
    // and one more frame adds 65532 and does not. 2^62 frames checks that the product is refused
    // rather than wrapped.
    struct Case {
        std::uint32_t channels;
        std::uint64_t frames, extra;
        bool ok;
    } cases[] = {
        {1, (max32 - 50) / 4, 0, true},
        {1, (max32 - 50) / 4 + 1, 0, false},
        {1, (max32 - 50 - 44) / 4, 44, true},
        {1, (max32 - 50 - 44) / 4 + 1, 44, false},
        {2, max32 / 8, 0, false},
        {1, 0, 0, true},
        {16383, 65539, 0, true},
        {16383, 65540, 0, false},
        {1, std::uint64_t{1} << 62, 0, false},
        {1, 0, max32 + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.frames << " + " << c.extra);
        auto layout = float_wav_layout(c.channels, c.frames, 48000, c.extra);
        EXPECT_EQ(layout.ok(), c.ok);
        if (layout) {
            EXPECT_EQ(layout.value().data_bytes, c.frames * c.channels * 4);
            EXPECT_EQ(layout.value().riff_size, 50 + c.extra + layout.value().data_bytes);
        } else {
            EXPECT_STREQ(layout.error(), "too many samples for a WAV file");
        }
    }
}

TEST(WavWrite, AppendChunkPadsOddSizes) {
    Bytes buffer = {0xAA};
    // The chunk goes after the byte already in the buffer. Its size field says 3, with a zero pad
    // byte following, and an empty chunk is its 8-byte header alone.
    ASSERT_TRUE(dsp::append_chunk(buffer, "abcd", Bytes{1, 2, 3}));
    ASSERT_TRUE(dsp::append_chunk(buffer, "efgh", Bytes{}));
    EXPECT_EQ(buffer, (Bytes{0xAA, 'a', 'b', 'c', 'd', 3,   0, 0, 0, 1, 2,
                             3,    0,   'e', 'f', 'g', 'h', 0, 0, 0, 0}));
}

TEST(WavSave, WritesTheBytesOrPassesOnTheFileError) {
    const auto dir = scratch_dir();
    const auto path = dir / "save.wav";
    const dsp::WavData d = wav_data({0.25f, -0.25f}, 2, 48000, 7, 40);
    // A longer file already at the path checks that the save replaces its whole contents.
    std::ofstream(path) << "an older, longer file that must be truncated by the save";
    ASSERT_TRUE(dsp::save_wav(utf8(path).c_str(), d));
    EXPECT_EQ(file_bytes(path), write(d));

    // A path inside a directory that does not exist fails with the system's error text.
    auto missing = dsp::save_wav(utf8(dir / "no-such-dir" / "x.wav").c_str(), d);
    ASSERT_FALSE(missing);
    EXPECT_STREQ(missing.error(), "No such file or directory");

    // An encoder refusal is passed on unchanged: 20000 channels × 4 bytes exceed the 16-bit block
    // align.
    auto refused = dsp::save_wav(utf8(dir / "wide.wav").c_str(), wav_data({}, 20000, 48000));
    ASSERT_FALSE(refused);
    EXPECT_STREQ(refused.error(), "too many channels for a WAV file");
    std::filesystem::remove_all(dir);
}

// Files named by UTF-8 paths with letters beyond ASCII are written and read under that name.
TEST(WavSave, NonAsciiPathsNameTheFile) {
    const auto dir = scratch_dir();
    // One file name mixing letters from several scripts.
    const auto path =
        dir / std::u8string(u8"r\u00e9sum\u00e9 \u00df \u65e5\u672c \u041a\u043e.wav");
    const dsp::WavData d = wav_data({0.5f, -0.125f, 0.25f, 1.0f}, 2, 44100);
    ASSERT_TRUE(dsp::save_wav(utf8(path).c_str(), d));
    EXPECT_EQ(file_bytes(path), write(d));
    auto back = dsp::load_wav_file(utf8(path).c_str());
    ASSERT_TRUE(back) << back.error();
    expect_same_bits(back.value().data.samples, d.samples);
    EXPECT_EQ(back.value().data.sample_rate, 44100u);
    std::filesystem::remove_all(dir);
}

}  // namespace
