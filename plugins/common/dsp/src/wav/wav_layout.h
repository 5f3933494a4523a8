#pragma once

#include <cstdint>

#include "dsp/result.h"

namespace dsp::wav_detail {

// The header fields of a file, each known to fit its width.
struct WavLayout {
    std::uint16_t block_align = 0;
    std::uint32_t byte_rate = 0;
    std::uint32_t data_bytes = 0;  // without the pad byte
    std::uint32_t riff_size = 0;
};

// header_bytes: all of the RIFF chunk's data but the samples: "WAVE", the chunks before "data"
// and the "data" chunk's own header.
Result<WavLayout> wav_layout(std::uint32_t channels, std::uint64_t frames,
                             std::uint32_t sample_rate, std::uint32_t sample_bytes,
                             std::uint64_t header_bytes);

// A 32-bit float file; extra_bytes: the optional chunks between "fact" and "data", headers and
// pad bytes included.
inline Result<WavLayout> float_wav_layout(std::uint32_t channels, std::uint64_t frames,
                                          std::uint32_t sample_rate, std::uint64_t extra_bytes) {
    // "WAVE", "fmt " (8 + 18), "fact" (8 + 4), then the "data" header.
    return wav_layout(channels, frames, sample_rate, 4, 4 + 26 + 12 + 8 + extra_bytes);
}

}  // namespace dsp::wav_detail
