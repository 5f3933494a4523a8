/*
 * Serialises WavData into RIFF/WAVE bytes as 16-bit PCM, 24-bit PCM or 32-bit float, and saves and
 * loads files. write_wav_as sizes everything through wav_layout first. It then emits fmt, fact
 * (float only), optional clm and smpl chunks, and data, in that order. save_wav_as writes those
 * bytes, and load_wav_file reads a whole file into memory for read_wav_file. Failures come back as
 * Error values with the system's description of errno.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsp/wav.h"
#include "dsp/wav_format.h"
#include "file_open.h"
#include "wav_layout.h"

namespace dsp {
namespace {

// Little-endian, low byte first, as in every RIFF field.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The sample period in whole nanoseconds; a rate of 0 counts as 1. For example, 48000 Hz gives
// 20833.
std::uint32_t sample_period_ns(std::uint32_t rate) {
    const double ns = std::round(1e9 / static_cast<double>(std::max<std::uint32_t>(rate, 1)));
    return static_cast<std::uint32_t>(std::clamp(ns, 0.0, 4294967295.0));
}

// An 8-byte header, the data, and a pad byte when the data length is odd.
std::uint64_t chunk_length(std::size_t data_size) {
    return 8 + std::uint64_t{data_size} + data_size % 2;
}

std::int32_t to_pcm(float x, double full_scale) {
    if (std::isnan(x)) return 0;
    return static_cast<std::int32_t>(
        std::clamp(std::round(static_cast<double>(x) * full_scale), -full_scale, full_scale - 1));
}

void put_samples(std::vector<std::uint8_t>& out, std::span<const float> samples, WavFormat format) {
    for (float x : samples) {
        if (format == WavFormat::float32) {
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            put32(out, bits);
        } else if (format == WavFormat::pcm16) {
            // The cast keeps the low 16 bits of the two's complement value.
            put16(out, static_cast<std::uint16_t>(to_pcm(x, 0x1p15)));
        } else {
            // Writes the low three bytes of the two's complement value, little-endian, so -1
            // becomes FF FF FF.
            const auto v = static_cast<std::uint32_t>(to_pcm(x, 0x1p23));
            for (int shift = 0; shift < 24; shift += 8) {
                out.push_back(static_cast<std::uint8_t>(v >> shift));
            }
        }
    }
}

const char* file_error() {
    return error_description(errno);
}

// fclose runs whenever the open succeeded. errno is saved after fwrite because fclose may change
// it, so a short write reports the write's own error.
Status save_bytes(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = open_file(path, "wb");
    if (!f) return Error{file_error()};
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int write_errno = errno;
    if (std::fclose(f) != 0 || !written) {
        if (!written) errno = write_errno;
        return Error{file_error()};
    }
    return {};
}

}  // namespace

Status append_chunk(std::vector<std::uint8_t>& buffer, const char (&id)[5],
                    std::span<const std::uint8_t> data) {
    // The size field is 32 bits. An odd length gets a pad byte that the size field does not count.
    if (data.size() > 0xFFFFFFFFu) return Error{"chunk too large for a WAV file"};
    buffer.insert(buffer.end(), id, id + 4);
    put32(buffer, static_cast<std::uint32_t>(data.size()));
    buffer.insert(buffer.end(), data.begin(), data.end());
    if (data.size() % 2) buffer.push_back(0);
    return {};
}

std::vector<std::uint8_t> f32_to_pcm16(std::span<const float> samples) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() * 2);
    put_samples(out, samples, WavFormat::pcm16);
    return out;
}

std::vector<std::uint8_t> f32_to_pcm24(std::span<const float> samples) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() * 3);
    put_samples(out, samples, WavFormat::pcm24);
    return out;
}

Result<std::vector<std::uint8_t>> write_wav_as(const WavData& d, WavFormat format) {
    const bool is_float = format == WavFormat::float32;
    const std::uint32_t sample_bytes = is_float ? 4 : format == WavFormat::pcm16 ? 2 : 3;
    // Zero channels are written as one. The frame count drops a trailing partial frame, matching
    // how the reader keeps only whole frames.
    const std::uint32_t channels = std::max<std::uint32_t>(d.channels, 1);
    const std::uint64_t frames = d.samples.size() / channels;

    std::string clm;
    if (d.frame_len) {
        // The text begins with "<!>" and the frame length, which is the form clm_frame_length
        // reads back.
        clm = "<!>" + std::to_string(*d.frame_len) + " 00000000 wavetable (Varnholt)";
    }
    // The smpl chunk is 36 bytes: nine 32-bit fields.
    const std::uint64_t extra =
        (d.frame_len ? chunk_length(clm.size()) : 0) + (d.root_note ? chunk_length(36) : 0);
    // "WAVE", "fmt " (18 bytes for float, 16 for PCM), "fact" for float only, "data" header.
    const std::uint64_t header = 4 + (is_float ? 26 + 12 : 24) + extra + 8;
    // Every size is validated before any byte is produced, so an oversized file fails without
    // partial output.
    auto layout = wav_detail::wav_layout(channels, frames, d.sample_rate, sample_bytes, header);
    if (!layout) return Error{layout.error()};
    const wav_detail::WavLayout& l = layout.value();

    std::vector<std::uint8_t> out;
    // riff_size plus the 8-byte RIFF header is the whole file.
    out.reserve(8 + std::size_t{l.riff_size});
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, l.riff_size);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});

    // Every append below is sized by the layout check, so none can be refused.
    std::vector<std::uint8_t> body;
    // Format tag 3 is IEEE float and 1 is PCM, the same tags the reader accepts.
    put16(body, is_float ? 3 : 1);
    put16(body, static_cast<std::uint16_t>(channels));
    put32(body, d.sample_rate);
    put32(body, l.byte_rate);
    put16(body, l.block_align);
    put16(body, static_cast<std::uint16_t>(sample_bytes * 8));
    // A zero extension size makes the float fmt chunk 18 bytes.
    if (is_float) put16(body, 0);
    append_chunk(out, "fmt ", body);

    if (is_float) {
        body.clear();
        // The fact chunk holds the frame count.
        put32(body, static_cast<std::uint32_t>(frames));
        append_chunk(out, "fact", body);
    }
    if (d.frame_len) {
        append_chunk(out, "clm ", {reinterpret_cast<const std::uint8_t*>(clm.data()), clm.size()});
    }
    if (d.root_note) {
        body.clear();
        // The sample period is the third field and the root note the fourth, at byte 12 where the
        // reader looks; every other field is 0.
        for (std::uint32_t v : {0u, 0u, sample_period_ns(d.sample_rate),
                                std::uint32_t{*d.root_note}, 0u, 0u, 0u, 0u, 0u}) {
            put32(body, v);
        }
        append_chunk(out, "smpl", body);
    }

    // Written in place rather than through append_chunk, to spare a copy of all samples.
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, l.data_bytes);
    // Only whole frames are written, matching data_bytes.
    put_samples(out, std::span(d.samples).first(static_cast<std::size_t>(frames) * channels),
                format);
    // The pad byte after odd data, which is not counted in data_bytes.
    if (l.data_bytes % 2) out.push_back(0);
    return out;
}

Result<std::vector<std::uint8_t>> write_wav(const WavData& data) {
    return write_wav_as(data, WavFormat::float32);
}

Status save_wav_as(const char* path, const WavData& data, WavFormat format) {
    auto bytes = write_wav_as(data, format);
    if (!bytes) return Error{bytes.error()};
    return save_bytes(path, bytes.value());
}

Status save_wav(const char* path, const WavData& data) {
    return save_wav_as(path, data, WavFormat::float32);
}

Result<WavFile> load_wav_file(const char* path) {
    std::FILE* f = open_file(path, "rb");
    if (!f) return Error{file_error()};
    std::vector<std::uint8_t> bytes;
    // Reads in 64 KiB blocks until fread returns 0, whether at end of file or on error.
    std::uint8_t buf[1 << 16];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f))
        bytes.insert(bytes.end(), buf, buf + n);
    // ferror tells a read error from end of file, and errno is saved before fclose can change it.
    const bool failed = std::ferror(f);
    const int read_errno = errno;
    std::fclose(f);
    if (failed) {
        errno = read_errno;
        return Error{file_error()};
    }
    return read_wav_file(bytes);
}

}  // namespace dsp
