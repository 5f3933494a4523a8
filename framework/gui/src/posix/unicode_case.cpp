#include <locale.h>
#include <wctype.h>
#include <clocale>
#include <cwctype>

#include "unicode_case.h"

namespace fw::gui {

namespace {

// The C library's Unicode tables, through a locale object of our own so the process locale
// stays untouched.
locale_t unicode_locale() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

char32_t simple_upper_case(char32_t cp) {
    const locale_t loc = unicode_locale();
    if (loc == static_cast<locale_t>(0)) return cp;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

}  // namespace fw::gui
