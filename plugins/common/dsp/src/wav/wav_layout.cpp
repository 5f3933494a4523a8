/*
 * Checks that each WAV header field fits its width and derives the fields. block_align must fit 16
 * bits, and byte_rate, data size and RIFF size must fit 32 bits. Otherwise it returns an Error
 * naming the limit exceeded.
 */
#include "wav_layout.h"

namespace dsp::wav_detail {

Result<WavLayout> wav_layout(std::uint32_t channels, std::uint64_t frames,
                             std::uint32_t sample_rate, std::uint32_t sample_bytes,
                             std::uint64_t header_bytes) {
    constexpr std::uint64_t max32 = 0xFFFFFFFFu;
    const std::uint64_t block_align = std::uint64_t{channels} * sample_bytes;
    // For example, 4-byte samples allow at most 16383 channels.
    if (block_align > 0xFFFFu) return Error{"too many channels for a WAV file"};
    // The product is below 2^48 and cannot wrap 64 bits.
    const std::uint64_t byte_rate = block_align * sample_rate;
    if (byte_rate > max32) return Error{"sample rate too high for a WAV file"};
    // frames * block_align cannot wrap 64 bits after this check: block_align < 2^16.
    if (frames > max32 || header_bytes > max32) return Error{"too many samples for a WAV file"};
    const std::uint64_t data_bytes = frames * block_align;
    // The RIFF size counts the pad byte an odd data size needs; for example, 3 mono 24-bit frames
    // are 9 bytes plus 1 pad.
    const std::uint64_t riff_size = header_bytes + data_bytes + data_bytes % 2;
    if (data_bytes > max32 || riff_size > max32) return Error{"too many samples for a WAV file"};

    WavLayout layout;
    layout.block_align = static_cast<std::uint16_t>(block_align);
    layout.byte_rate = static_cast<std::uint32_t>(byte_rate);
    layout.data_bytes = static_cast<std::uint32_t>(data_bytes);
    layout.riff_size = static_cast<std::uint32_t>(riff_size);
    return layout;
}

}  // namespace dsp::wav_detail
