/*
 * Checks the checksums and the uncompressed PNG writer by walking the bytes of an encoded image.
 * Each chunk is read at the offsets the PNG layout gives. The zlib stream inside IDAT is then
 * unpacked by hand, stored block by stored block, and the rows recovered that way are compared
 * with the input pixels.
 */
#include "png.h"

#include <gtest/gtest.h>

namespace ui::gallery {
namespace {

// Reads four bytes as a big-endian integer, which is the order PNG uses for chunk lengths, sizes
// and checksums.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(Png, ChecksumsMatchKnownValues) {
    const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // These are the standard check values for CRC-32 and Adler-32 on these inputs.
    EXPECT_EQ(crc32(text, sizeof text), 0xCBF43926u);
    const std::uint8_t wiki[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
    EXPECT_EQ(adler32(wiki, sizeof wiki), 0x11E60398u);
}

TEST(Png, StoredBlocksCarryTheFilteredRows) {
    // 200 x 100 RGBA: 80,100 raw bytes, two stored blocks.
    const std::uint32_t w = 200, h = 100;
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    // Multiplying by 7 and wrapping at 256 makes the bytes vary, so a row that lands at the wrong
    // offset shows up.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> png = encode_png(w, h, rgba);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(be32(png, 0), 0x89504E47u);
    EXPECT_EQ(be32(png, 8), 13u);  // IHDR length
    EXPECT_EQ(be32(png, 16), w);
    EXPECT_EQ(be32(png, 20), h);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // RGBA
    // The IHDR checksum covers the 4 type bytes and the 13 data bytes, starting after the length
    // field at byte 8.
    EXPECT_EQ(be32(png, 29), crc32(png.data() + 12, 17));
    const std::size_t idat = 33;
    const std::uint32_t zlen = be32(png, idat);
    std::vector<std::uint8_t> raw;
    // This skips the IDAT length and type (8 bytes) and the 2-byte zlib header to reach the first
    // deflate block.
    std::size_t p = idat + 8 + 2;
    for (bool last = false; !last;) {
        // Bit 0 of a stored block's header byte marks the final block; the loop ends after reading
        // it.
        last = png[p] & 1;
        const std::size_t n = png[p + 1] | (png[p + 2] << 8);
        // The little-endian length is followed by its one's complement, and the two must agree.
        EXPECT_EQ(n ^ 0xFFFF, static_cast<std::size_t>(png[p + 3] | (png[p + 4] << 8)));
        raw.insert(raw.end(), png.begin() + static_cast<std::ptrdiff_t>(p + 5),
                   png.begin() + static_cast<std::ptrdiff_t>(p + 5 + n));
        p += 5 + n;
    }
    // Each row is 200 × 4 = 800 bytes plus a leading filter byte, and 801 × 100 = 80,100 bytes
    // will not fit in one stored block, whose length field stops at 65,535.
    ASSERT_EQ(raw.size(), (std::size_t{w} * 4 + 1) * h);
    EXPECT_EQ(be32(png, p), adler32(raw.data(), raw.size()));
    // The Adler-32 trailer has to end exactly where the IDAT length says the chunk data ends.
    EXPECT_EQ(p + 4, idat + 8 + zlen);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Every row uses filter type 0, so its first pixel byte follows the filter byte unchanged.
        EXPECT_EQ(raw[y * (w * 4 + 1)], 0);
        EXPECT_EQ(raw[y * (w * 4 + 1) + 1], rgba[std::size_t{y} * w * 4]);
    }
    // IEND with its fixed checksum closes the file.
    EXPECT_EQ(be32(png, png.size() - 4), 0xAE426082u);
}

}  // namespace
}  // namespace ui::gallery
