#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/result.h"

// RIFF/WAVE files: 16- and 24-bit PCM and 32-bit float in (plain or WAVE_FORMAT_EXTENSIBLE),
// 32-bit float out, with the optional frame length of a "clm " chunk and the root note of a
// "smpl" chunk.
namespace dsp {

struct WavData {
    std::vector<float> samples;  // interleaved by frame; integer formats scaled to -1 ... 1
    std::optional<std::uint32_t> frame_len;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint8_t> root_note;
    std::uint16_t channels = 0;
};

// Reads only the given bytes; every size in them is checked against what follows. Samples come
// in whole frames: a last frame cut short is left out.
Result<WavData> read_wav(std::span<const std::uint8_t> bytes);

// Refuses data whose header fields (sizes, block align, byte rate) would not fit their widths.
Result<std::vector<std::uint8_t>> write_wav(const WavData& data);

// write_wav, then the bytes to the path (UTF-8; created or truncated); a file error comes back as
// the system's description of it.
Status save_wav(const char* path, const WavData& data);

// Identifier, 32-bit size, data, and a zero pad byte when the size is odd. Refuses data longer
// than the size field can hold.
Status append_chunk(std::vector<std::uint8_t>& buffer, const char (&id)[5],
                    std::span<const std::uint8_t> data);

std::vector<float> pcm16_to_f32(std::span<const std::uint8_t> bytes);
std::vector<float> pcm24_to_f32(std::span<const std::uint8_t> bytes);

}  // namespace dsp
