#pragma once

namespace fw::gui {

// The simple (one-letter) capital of a code point from the platform's Unicode tables; the
// code point itself when it has none or the tables are not available.
char32_t simple_upper_case(char32_t cp);

}  // namespace fw::gui
