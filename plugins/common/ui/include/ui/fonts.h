#pragma once

#include <cstddef>
#include <span>

namespace ui::fonts {

// TrueType data compiled into the program.
std::span<const unsigned char> roboto_condensed_regular();
std::span<const unsigned char> roboto_condensed_medium();
std::span<const unsigned char> dejavu_sans();

}  // namespace ui::fonts
