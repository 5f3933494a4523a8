/*
 * Upper-cases UTF-8 text one code point at a time. It decodes each code point, expands the few
 * letters whose capital is two letters, maps ASCII directly, hands every other code point to
 * simple_upper_case, and encodes the result again. A malformed byte comes out as one U+FFFD, and
 * decoding resumes at the next byte.
 */
#include "framework/gui/ui.h"
#include "unicode_case.h"

namespace fw::gui {

namespace {

// Decodes one UTF-8 sequence; a broken one yields U+FFFD and one byte.
char32_t decode(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    // The length comes from the lead byte's high bits: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3
    // and 11110xxx is 4. A continuation byte or any other lead byte gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut short by the end of the text uses up only its lead byte.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: for len 2 the mask is 0x7F>>2 = 0x1F, so C3 A9
    // gives (0x03<<6)|0x29 = 0xE9.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = byte(i + k);
        // Only the lead byte is consumed, so the bad byte is read again as the start of the next
        // sequence.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    return cp;
}

// Writes 1 to 4 bytes by range: 0xE9 becomes C3 A9.
void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string to_upper(std::string_view utf8) {
    std::string out;
    // Only a first guess, because the expansions below make the output longer than the input.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = decode(utf8, i);
        // The few letters whose capital is more than one letter.
        switch (cp) {
            case U'ß':
                out += "SS";
                // continue skips the encode below, since the replacement is already appended.
                continue;
            case U'ŉ':
                out += "ʼN";
                continue;
            case U'ﬀ':
                out += "FF";
                continue;
            case U'ﬁ':
                out += "FI";
                continue;
            case U'ﬂ':
                out += "FL";
                continue;
            default:
                break;
        }
        char32_t up = cp;
        if (cp < 0x80) {
            if (cp >= 'a' && cp <= 'z') up = cp - 'a' + 'A';
        } else {
            up = simple_upper_case(cp);
        }
        encode(up, out);
    }
    return out;
}

}  // namespace fw::gui
