/*
 * Helpers for the WAV tests: they compare float vectors bit for bit, build a dsp::WavData from
 * loose fields, and make a fixed grid of samples. They also create a scratch directory under the
 * test's temporary directory, read a whole file back as bytes, and turn a filesystem path into the
 * UTF-8 std::string the WAV functions take.
 */
#pragma once

// Helpers shared by the WAV tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dsp/wav.h"

namespace wav_test {

using Bytes = std::vector<std::uint8_t>;

inline void expect_same_bits(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Comparing the four bytes tests bit patterns, not values, so 0.0f and -0.0f count as
        // different. The size assertion returns first, so the loop never indexes past the shorter
        // vector.
        EXPECT_EQ(std::memcmp(&got[i], &want[i], 4), 0)
            << "sample " << i << ": " << got[i] << " vs " << want[i];
    }
}

inline dsp::WavData wav_data(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate,
                             std::optional<std::uint32_t> frame_len = {},
                             std::optional<std::uint8_t> root = {}) {
    dsp::WavData d;
    d.samples = std::move(samples);
    d.channels = channels;
    d.sample_rate = rate;
    d.frame_len = frame_len;
    d.root_note = root;
    return d;
}

// Samples that every format holds exactly.
inline std::vector<float> grid_samples(std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The numerator runs over [-2000, 2000] and the divisor is 2^11, so each value is a
        // multiple of 1/2048 inside (-1, 1); for i = 1, 7919 % 4001 = 3918, giving 1918/2048.
        out[i] = static_cast<float>(static_cast<int>((i * 7919) % 4001) - 2000) / 2048.0f;
    }
    return out;
}

// A fresh directory of its own under the test's temporary directory.
inline std::filesystem::path scratch_dir() {
    const auto dir = std::filesystem::path(testing::TempDir()) /
                     ("korvel-wav-" + std::to_string(std::random_device{}()));
    // create_directories also makes any missing parent directories.
    std::filesystem::create_directories(dir);
    return dir;
}

inline Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The iterator pair reads every byte in binary mode; a file that fails to open gives an empty
    // vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The path as the UTF-8 text the WAV functions take.
inline std::string utf8(const std::filesystem::path& path) {
    // u8string yields char8_t text, so it is copied byte by byte into a plain std::string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace wav_test
