/*
 * Saves parameters and text fields as a JSON document of the form
 * {"version":...,"params":{id:{type:value}},"fields":{key:text}}. The document is framed in a
 * stream behind an 8-byte little-endian length. Writing fails as a whole on any string that is not
 * valid UTF-8. Reading refuses lengths over the limit and grows its buffer only as bytes actually
 * arrive. Loading parses the text first and then applies values by parameter id, so a document
 * that fails to parse changes no parameter.
 */
#include "framework/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace fw {
namespace {

// A longer document than any plug-in state could be is refused before it is read.
constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{1} << 20;

// Rejects stray continuation bytes, truncated sequences, overlong forms, surrogates and code
// points above U+10FFFF. Example: c0 80 decodes to 0, which is below the two-byte minimum of 0x80,
// so it is refused.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1fu;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0fu;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3fu);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

bool append_string(std::string& out, std::string_view s) {
    // Validation runs before anything is appended, so a refused string leaves the output
    // untouched.
    if (!valid_utf8(s)) return false;
    out += '"';
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return true;
}

bool append_value(std::string& out, const SavedValue& v) {
    switch (v.type) {
        case SavedValue::Type::F32:
            out += "{\"f32\":";
            // JSON has no infinity or NaN, so a non-finite float is written as null.
            out += std::isfinite(v.f32) ? format_f32(v.f32) : "null";
            break;
        case SavedValue::Type::I32:
            out += "{\"i32\":" + std::to_string(v.i32);
            break;
        case SavedValue::Type::Bool:
            out += v.boolean ? "{\"bool\":true" : "{\"bool\":false";
            break;
        case SavedValue::Type::String:
            out += "{\"string\":";
            if (!append_string(out, v.text)) return false;
            break;
    }
    out += '}';
    return true;
}

}  // namespace

std::string format_f32(float v) {
    char buf[64];
    // Starts from the shortest scientific form, splits it into digits and exponent, then writes
    // plain decimals for exponents -6..12 and scientific notation otherwise. Examples: 0.5f
    // ("5e-01") gives "0.5", 100f ("1e+02") gives "100.0", 1.25f gives "1.25", 0f gives "0.0",
    // 1e-7f gives "1e-7", and 1.5e13f gives "1.5e+13".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const bool negative = sci.front() == '-';
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0))) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    const std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars does not take a leading '+', so it is skipped; a '-' is parsed as part of the
    // number.
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0),
                    exp_text.data() + exp_text.size(), exponent);

    std::string out = negative ? "-" : "";
    if (exponent >= -6 && exponent <= 12) {
        if (exponent >= 0) {
            const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= int_len) {
                out.append(digits).append(int_len - digits.size(), '0').append(".0");
            } else {
                out.append(digits, 0, int_len).append(1, '.').append(digits, int_len);
            }
        } else {
            out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
        }
        return out;
    }
    out.append(digits, 0, 1);
    if (digits.size() > 1) out.append(1, '.').append(digits, 1);
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
}

std::optional<std::string> write_state_document(std::string_view version,
                                                const std::map<std::string, SavedValue>& params,
                                                const Fields& fields) {
    std::string out = "{\"version\":";
    if (!append_string(out, version)) return std::nullopt;
    out += ",\"params\":{";
    bool first = true;
    // std::map iterates in key order, so parameters are always written sorted by id.
    for (const auto& [id, value] : params) {
        if (!first) out += ',';
        first = false;
        if (!append_string(out, id)) return std::nullopt;
        out += ':';
        if (!append_value(out, value)) return std::nullopt;
    }
    out += "},\"fields\":{";
    first = true;
    for (const auto& [key, text] : fields) {
        if (!first) out += ',';
        first = false;
        if (!append_string(out, key)) return std::nullopt;
        out += ':';
        if (!append_string(out, text)) return std::nullopt;
    }
    out += "}}";
    return out;
}

bool write_state_stream(const OutStream& stream, std::string_view document) {
    std::string bytes(8, '\0');
    const std::uint64_t length = document.size();
    // Length is stored little-endian: a 300-byte document gets the header bytes 2c 01 followed by
    // six zeros.
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    bytes += document;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t n = stream.write(stream.ctx, bytes.data() + done, bytes.size() - done);
        // A write of zero or fewer bytes ends the save as a failure; shorter writes are continued
        // in the loop.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

bool read_exactly(const InStream& stream, char* data, std::uint64_t size) {
    std::uint64_t done = 0;
    while (done < size) {
        const std::int64_t n = stream.read(stream.ctx, data + done, size - done);
        // A read reporting more bytes than were asked for is treated as a failure, so done never
        // passes size.
        if (n <= 0 || static_cast<std::uint64_t>(n) > size - done) return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> read_state_stream(const InStream& stream) {
    unsigned char header[8];
    if (!read_exactly(stream, reinterpret_cast<char*>(header), 8)) return std::nullopt;
    std::uint64_t length = 0;
    // Rebuilds the little-endian length written by write_state_stream, starting from the last
    // byte.
    for (int i = 7; i >= 0; --i) length = (length << 8) | header[i];
    if (length > kMaxDocumentBytes) return std::nullopt;
    // Grown as bytes arrive, so a length that promises more than the stream holds costs nothing.
    std::string document;
    char chunk[16384];
    while (document.size() < length) {
        // Reads at most one 16 KiB chunk at a time.
        const std::uint64_t want = std::min<std::uint64_t>(sizeof chunk, length - document.size());
        if (!read_exactly(stream, chunk, want)) return std::nullopt;
        document.append(chunk, want);
    }
    return document;
}

std::map<std::string, SavedValue> saved_params(const ParamList& params) {
    std::map<std::string, SavedValue> out;
    // If two entries share an id, the later entry's value is the one saved.
    for (const ParamEntry& entry : params) out[entry.id] = entry.param->saved_value();
    return out;
}

void apply_saved_params(const std::map<std::string, SavedValue>& values, const ParamList& params) {
    std::unordered_map<std::string_view, Param*> by_id;
    // emplace keeps the first parameter for a repeated id; ids in the document that name no
    // parameter are ignored, as are values a parameter refuses.
    for (const ParamEntry& entry : params) by_id.emplace(entry.id, entry.param);
    for (const auto& [id, value] : values) {
        const auto it = by_id.find(id);
        if (it != by_id.end()) it->second->load_value(value);
    }
}

std::optional<std::string> save_state_document(std::string_view version, const ParamList& params,
                                               const Fields& fields) {
    return write_state_document(version, saved_params(params), fields);
}

std::optional<Fields> load_state_document(std::string_view text, const ParamList& params) {
    // Values of ids that name no parameter would be skipped: they are not kept at all.
    const auto names_param = [&](std::string_view id) {
        // A linear scan over the parameters for each id the parser asks about.
        return std::any_of(params.begin(), params.end(),
                           [&](const ParamEntry& entry) { return entry.id == id; });
    };
    auto doc = read_state_document(text, names_param);
    if (!doc) return std::nullopt;
    apply_saved_params(doc->params, params);
    // Only the fields are returned; the parameter values have already been applied.
    return std::move(doc->fields);
}

std::string window_size_json(WindowSize size) {
    // Example: width 800 and height 600 give {"size":[800,600]}.
    return "{\"size\":[" + std::to_string(size.width) + "," + std::to_string(size.height) + "]}";
}

}  // namespace fw
