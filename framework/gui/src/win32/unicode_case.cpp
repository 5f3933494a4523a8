/*
 * Maps a code point to its simple uppercase form using Windows' invariant-locale case mapping,
 * going through UTF-16 and back. Any input or output that is not a single valid code point comes
 * back unchanged.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "unicode_case.h"

namespace fw::gui {

// Windows' own invariant case tables, on the code point as one or two UTF-16 units.
char32_t simple_upper_case(char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return cp;
    wchar_t in[2];
    int n = 1;
    if (cp < 0x10000) {
        in[0] = static_cast<wchar_t>(cp);
    } else {
        // Supplementary code points become a surrogate pair, e.g. 0x1F600 gives 0xD83D then
        // 0xDE00.
        in[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        n = 2;
    }
    wchar_t out[4] = {};
    const int got =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in, n, out, 4, nullptr, nullptr, 0);
    if (got == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
    if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(out[1]) - 0xDC00);
    return cp;
}

}  // namespace fw::gui
