#pragma once

#include <cstdint>
#include <string_view>

namespace fw {

// The numeric id hosts store for a parameter: its text id hashed byte by byte (h = h * 31 + byte,
// 32-bit wrap), top bit cleared so it can never be the invalid id.
constexpr std::uint32_t param_hash(std::string_view id) {
    std::uint32_t h = 0;
    for (char c : id) h = h * 31u + static_cast<std::uint8_t>(c);
    return h & 0x7fffffffu;
}

}  // namespace fw
