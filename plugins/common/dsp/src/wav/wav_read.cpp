#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "dsp/wav.h"
#include "dsp/wav_format.h"

namespace dsp {
namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool has_id(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view id) {
    return std::memcmp(bytes.data() + at, id.data(), 4) == 0;
}

// One UTF-8 sequence at text[i]: its code point and length, or length 0 when it is ill-formed
// (overlong form, surrogate, value past U+10FFFF, cut short).
struct CodePoint {
    char32_t value;
    std::size_t length;
};

CodePoint decode_utf8(std::span<const std::uint8_t> text, std::size_t i) {
    const std::uint8_t b = text[i];
    std::size_t extra;
    char32_t cp, min;
    if (b < 0x80) return {b, 1};
    if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() - i <= extra) return {0, 0};
    for (std::size_t k = 1; k <= extra; ++k) {
        const std::uint8_t c = text[i + k];
        if ((c & 0xC0) != 0x80) return {0, 0};
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, extra + 1};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Digits only, one leading plus sign allowed, no overflow; the piece is known to be UTF-8, so a
// byte outside ASCII simply fails the parse.
std::optional<std::uint32_t> parse_u32(std::span<const std::uint8_t> piece) {
    if (!piece.empty() && piece[0] == '+') piece = piece.subspan(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (std::uint8_t c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The frame length a "clm " text carries: "<!>" then the first white-space-separated number.
// Walks the text in place: its length is the file's to choose, so nothing is allocated for it.
Result<std::optional<std::uint32_t>> clm_frame_length(std::span<const std::uint8_t> text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decode_utf8(text, i).length;
        if (length == 0) return Error{"bad clm chunk"};
        i += length;
    }
    if (text.size() < 3 || std::memcmp(text.data(), "<!>", 3) != 0) {
        return std::optional<std::uint32_t>{};
    }
    std::size_t begin = 3;
    while (begin < text.size()) {
        const CodePoint cp = decode_utf8(text, begin);
        if (!is_white_space(cp.value)) break;
        begin += cp.length;
    }
    std::size_t end = begin;
    while (end < text.size()) {
        const CodePoint cp = decode_utf8(text, end);
        if (is_white_space(cp.value)) break;
        end += cp.length;
    }
    return parse_u32(text.subspan(begin, end - begin));
}

// The tail of the KSDATAFORMAT sub-format GUIDs; their first two bytes are the plain format tag.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// What a WAVE_FORMAT_EXTENSIBLE "fmt " chunk stands for: plain PCM or float with every bit of
// its container valid, as tag 1 or 3; anything else is refused with its reason.
struct Extensible {
    std::uint16_t format_tag = 0;
    const char* refusal = nullptr;
};

Extensible extensible_format(std::span<const std::uint8_t> fmt, std::uint16_t bits) {
    if (fmt.size() < 40 || le16(fmt.data() + 16) < 22) return {0, "bad extensible fmt chunk"};
    const std::uint16_t sub_format = le16(fmt.data() + 24);
    if ((sub_format != 1 && sub_format != 3) ||
        std::memcmp(fmt.data() + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) {
        return {0, "unsupported extensible sub-format (PCM or IEEE float only)"};
    }
    if (le16(fmt.data() + 18) != bits) {
        return {0, "unsupported extensible format: valid bits differ from the container"};
    }
    return {sub_format, nullptr};
}

std::vector<float> f32_samples(std::span<const std::uint8_t> bytes) {
    std::vector<float> out(bytes.size() / 4);
    // The data may start at any offset: copy bytes, never cast the pointer.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t bits = le32(bytes.data() + 4 * i);
        std::memcpy(&out[i], &bits, sizeof bits);
    }
    return out;
}

}  // namespace

std::vector<float> pcm16_to_f32(std::span<const std::uint8_t> bytes) {
    std::vector<float> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto x = static_cast<std::int16_t>(le16(bytes.data() + 2 * i));
        out[i] = static_cast<float>(x) * 0x1p-15f;
    }
    return out;
}

std::vector<float> pcm24_to_f32(std::span<const std::uint8_t> bytes) {
    std::vector<float> out(bytes.size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = bytes.data() + 3 * i;
        std::int32_t x = p[0] | p[1] << 8 | p[2] << 16;
        if (x & 0x800000) x -= 0x1000000;
        out[i] = static_cast<float>(x) * 0x1p-23f;
    }
    return out;
}

Result<WavFile> read_wav_file(std::span<const std::uint8_t> bytes) {
    const std::size_t len = bytes.size();
    if (len < 12 || !has_id(bytes, 0, "RIFF") || !has_id(bytes, 8, "WAVE")) {
        return Error{"expected RIFF/WAVE"};
    }
    if (len < 20) return Error{"missing fmt chunk"};

    WavFile file;
    WavData& out = file.data;
    std::uint16_t format_tag = 0;
    std::uint16_t bits = 0;
    const char* refusal = nullptr;
    bool have_data = false;
    // p may end one past len after an odd last chunk without its pad byte.
    for (std::size_t p = 12; p <= len && len - p >= 8;) {
        const std::uint32_t size = le32(bytes.data() + p + 4);
        const std::size_t begin = p + 8;
        // Compared against what remains, so no sum can wrap.
        if (size > len - begin) return Error{"truncated chunk"};
        const std::span<const std::uint8_t> data = bytes.subspan(begin, size);

        if (has_id(bytes, p, "fmt ")) {
            if (size >= 16) {
                format_tag = le16(data.data());
                out.channels = le16(data.data() + 2);
                out.sample_rate = le32(data.data() + 4);
                bits = le16(data.data() + 14);
                refusal = nullptr;
                if (format_tag == 0xFFFE) {
                    const Extensible ext = extensible_format(data, bits);
                    format_tag = ext.format_tag;
                    refusal = ext.refusal;
                }
            }
        } else if (has_id(bytes, p, "data")) {
            if (refusal) return Error{refusal};
            // Whole frames only: a frame cut short at the end is dropped here, as the writer
            // would drop it, so what is read writes back unchanged.
            const std::size_t channels = std::max<std::size_t>(out.channels, 1);
            const auto whole = [&](std::size_t sample_bytes) {
                return data.first(size / (sample_bytes * channels) * (sample_bytes * channels));
            };
            if (format_tag == 1 && bits == 16) {
                out.samples = pcm16_to_f32(whole(2));
                file.format = WavFormat::pcm16;
            } else if (format_tag == 1 && bits == 24) {
                out.samples = pcm24_to_f32(whole(3));
                file.format = WavFormat::pcm24;
            } else if (format_tag == 3 && bits == 32) {
                out.samples = f32_samples(whole(4));
                file.format = WavFormat::float32;
            } else {
                return Error{"unsupported sample format"};
            }
            have_data = true;
        } else if (has_id(bytes, p, "clm ")) {
            auto frame_len = clm_frame_length(data);
            if (!frame_len) return Error{frame_len.error()};
            out.frame_len = frame_len.value();
        } else if (has_id(bytes, p, "smpl")) {
            if (size >= 16) out.root_note = data[12];
        }
        p = begin + size + (size % 2);
    }

    if (out.channels == 0 || out.sample_rate == 0) return Error{"missing fmt chunk"};
    if (!have_data) return Error{"missing data chunk"};
    return file;
}

Result<WavData> read_wav(std::span<const std::uint8_t> bytes) {
    auto file = read_wav_file(bytes);
    if (!file) return Error{file.error()};
    return std::move(file.value().data);
}

}  // namespace dsp
