/*
 * Writes PNG files without a compression library. Each RGBA row gets a 0 filter byte. The rows go
 * into a zlib stream made of stored deflate blocks of at most 65535 bytes, ended by an Adler-32 of
 * the raw bytes. The stream is framed as IHDR, IDAT and IEND chunks, each with a big-endian length
 * and a CRC-32. The CRC table is built once, on the first crc32 call.
 */
#include "png.h"

#include <array>
#include <cstdio>

namespace ui::gallery {

namespace {

// This is the byte-wise table for the reflected CRC-32 that PNG and zlib use.
std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

// Writes v big-endian, most significant byte first, as PNG and zlib require.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and data but not the length, so counting starts after the length is
    // written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

// Passing an earlier result as `crc` continues a running CRC over another buffer. The value is
// inverted before and after the loop.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    static const auto table = crc_table();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(const std::uint8_t* data, std::size_t size) {
    // 65521 is the largest prime below 2^16. Reducing after every byte keeps a and b from
    // overflowing. Empty input gives 1.
    std::uint32_t a = 1, b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& rgba) {
    // Every row starts with filter type 0 (none).
    std::vector<std::uint8_t> raw;
    // Each row is width × 4 bytes plus one filter byte. rgba must hold at least width × 4 × height
    // bytes.
    raw.reserve((std::size_t{width} * 4 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t{width} * 4 * y);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width) * 4);
    }

    // This is the zlib header: deflate with a 32 KiB window, no dictionary. 0x7801 = 30721 = 31 ×
    // 991, which passes zlib's header check.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    // A do-while ensures that even an empty image emits one final, empty block.
    do {
        // Example: 1180 × 760 gives 4721 × 760 = 3,587,960 raw bytes. That is 54 full blocks plus
        // one of 49,070 bytes.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // Bit 0 is BFINAL and the type bits stay 00, meaning stored. Stored blocks need byte
        // alignment, which holds because every header here is whole bytes.
        z.push_back(last ? 1 : 0);
        // LEN is little-endian, followed by NLEN, its ones' complement.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    put32(z, adler32(raw.data(), raw.size()));

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

bool write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& rgba) {
    // The whole file is built in memory before anything is written.
    const std::vector<std::uint8_t> bytes = encode_png(width, height, rgba);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose always runs. Failure is reported if the write came up short or the close failed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace ui::gallery
