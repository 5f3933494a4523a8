#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsp/wav.h"
#include "wav_layout.h"

namespace dsp {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t sample_period_ns(std::uint32_t rate) {
    const double ns = std::round(1e9 / static_cast<double>(std::max<std::uint32_t>(rate, 1)));
    return static_cast<std::uint32_t>(std::clamp(ns, 0.0, 4294967295.0));
}

std::uint64_t chunk_length(std::size_t data_size) {
    return 8 + std::uint64_t{data_size} + data_size % 2;
}

const char* file_error() {
    const char* text = strerrordesc_np(errno);
    return text ? text : "file error";
}

}  // namespace

Status append_chunk(std::vector<std::uint8_t>& buffer, const char (&id)[5],
                    std::span<const std::uint8_t> data) {
    if (data.size() > 0xFFFFFFFFu) return Error{"chunk too large for a WAV file"};
    buffer.insert(buffer.end(), id, id + 4);
    put32(buffer, static_cast<std::uint32_t>(data.size()));
    buffer.insert(buffer.end(), data.begin(), data.end());
    if (data.size() % 2) buffer.push_back(0);
    return {};
}

Result<std::vector<std::uint8_t>> write_wav(const WavData& d) {
    const std::uint32_t channels = std::max<std::uint32_t>(d.channels, 1);
    const std::uint64_t frames = d.samples.size() / channels;

    std::string clm;
    if (d.frame_len) {
        clm = "<!>" + std::to_string(*d.frame_len) + " 00000000 wavetable (Varnholt)";
    }
    const std::uint64_t extra =
        (d.frame_len ? chunk_length(clm.size()) : 0) + (d.root_note ? chunk_length(36) : 0);
    auto layout = wav_detail::float_wav_layout(channels, frames, d.sample_rate, extra);
    if (!layout) return Error{layout.error()};
    const wav_detail::FloatWavLayout& l = layout.value();

    std::vector<std::uint8_t> out;
    out.reserve(8 + std::size_t{l.riff_size});
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, l.riff_size);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});

    // Every append below is sized by the layout check, so none can be refused.
    std::vector<std::uint8_t> body;
    put16(body, 3);
    put16(body, static_cast<std::uint16_t>(channels));
    put32(body, d.sample_rate);
    put32(body, l.byte_rate);
    put16(body, l.block_align);
    put16(body, 32);
    put16(body, 0);
    append_chunk(out, "fmt ", body);

    body.clear();
    put32(body, static_cast<std::uint32_t>(frames));
    append_chunk(out, "fact", body);

    if (d.frame_len) {
        append_chunk(out, "clm ", {reinterpret_cast<const std::uint8_t*>(clm.data()), clm.size()});
    }
    if (d.root_note) {
        body.clear();
        for (std::uint32_t v : {0u, 0u, sample_period_ns(d.sample_rate),
                                std::uint32_t{*d.root_note}, 0u, 0u, 0u, 0u, 0u}) {
            put32(body, v);
        }
        append_chunk(out, "smpl", body);
    }

    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, l.data_bytes);
    const std::size_t count = static_cast<std::size_t>(frames) * channels;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &d.samples[i], sizeof bits);
        put32(out, bits);
    }
    return out;
}

Status save_wav(const char* path, const WavData& data) {
    auto bytes = write_wav(data);
    if (!bytes) return Error{bytes.error()};
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return Error{file_error()};
    const std::vector<std::uint8_t>& b = bytes.value();
    const bool written = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    const int write_errno = errno;
    if (std::fclose(f) != 0 || !written) {
        if (!written) errno = write_errno;
        return Error{file_error()};
    }
    return {};
}

}  // namespace dsp
