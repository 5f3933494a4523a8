/*
 * Hands out the three compiled-in TrueType blobs as read-only spans, pairing each array with its
 * separately stored length.
 */
#include "ui/fonts.h"

namespace ui::fonts {

// These arrays are declared without a bound, so sizeof cannot give their length; the companion
// size variables supply it.
extern const unsigned char roboto_condensed_regular_data[];
extern const std::size_t roboto_condensed_regular_data_size;
extern const unsigned char roboto_condensed_medium_data[];
extern const std::size_t roboto_condensed_medium_data_size;
extern const unsigned char dejavu_sans_data[];
extern const std::size_t dejavu_sans_data_size;

std::span<const unsigned char> roboto_condensed_regular() {
    return {roboto_condensed_regular_data, roboto_condensed_regular_data_size};
}
std::span<const unsigned char> roboto_condensed_medium() {
    return {roboto_condensed_medium_data, roboto_condensed_medium_data_size};
}
std::span<const unsigned char> dejavu_sans() {
    return {dejavu_sans_data, dejavu_sans_data_size};
}

}  // namespace ui::fonts
