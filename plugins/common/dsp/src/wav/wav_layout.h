#pragma once

#include <cstdint>

#include "dsp/result.h"

namespace dsp::wav_detail {

// The header fields of a 32-bit float file, each known to fit its width.
struct FloatWavLayout {
    std::uint16_t block_align = 0;
    std::uint32_t byte_rate = 0;
    std::uint32_t data_bytes = 0;
    std::uint32_t riff_size = 0;
};

// extra_bytes: the optional chunks between "fact" and "data", headers and pad bytes included.
Result<FloatWavLayout> float_wav_layout(std::uint32_t channels, std::uint64_t frames,
                                        std::uint32_t sample_rate, std::uint64_t extra_bytes);

}  // namespace dsp::wav_detail
