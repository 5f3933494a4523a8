#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui::gallery {

// The bytes of an RGBA PNG (8 bits a channel, rows top first), deflate-stored without
// compression, so no codec library is needed.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& rgba);
bool write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& rgba);

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t adler32(const std::uint8_t* data, std::size_t size);

}  // namespace ui::gallery
