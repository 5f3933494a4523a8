/*
 * Maps parameter values between plain units, the host's normalized 0..1 scale and text. Range does
 * the plain/normalized mapping, with a skew exponent. Float, enum and bool parameters each keep an
 * unmodulated value set by the host or the state, plus a modulation offset. update_current
 * combines the two into the current value held in relaxed atomics. Text and saved state always use
 * the unmodulated value, so modulation is never shown to the host as the parameter's position and
 * never saved.
 */
#include "framework/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace fw {
namespace {

double clamp01(double n) {
    // The comparison is false for NaN, so NaN maps to 0 instead of passing through.
    if (!(n > 0.0)) return 0.0;  // NaN too
    return n < 1.0 ? n : 1.0;
}

// Length of the Unicode white-space character that starts (or, backwards, ends) the text.
std::size_t white_space_at_front(std::string_view s) {
    // Recognizes ASCII space and 0x09..0x0d, the two-byte encodings of U+0085 and U+00A0, and a
    // fixed set of three-byte code points from U+1680 to U+3000; anything else, including
    // four-byte sequences, counts as no white space.
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c == 0xc2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;
    if (s.size() < 3) return 0;
    // The code point is assembled first but used only after the next line confirms a three-byte
    // lead byte and two continuation bytes.
    const unsigned cp = ((c & 0x0fu) << 12) | ((b(1) & 0x3fu) << 6) | (b(2) & 0x3fu);
    if ((c & 0xf0) != 0xe0 || (b(1) & 0xc0) != 0x80 || (b(2) & 0xc0) != 0x80) return 0;
    const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 ||
                       cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
    return space ? 3 : 0;
}

std::size_t white_space_at_back(std::string_view s) {
    // Tries the last 1, 2 and 3 bytes, and accepts a suffix only when one white-space character
    // spans exactly that suffix. Example: text ending in c2 a0 fails at length 1 (a lone a0) and
    // matches at length 2.
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        if (white_space_at_front(s.substr(s.size() - len)) == len) return len;
    }
    return 0;
}

}  // namespace

double Range::normalize(float v) const {
    // NaN maps to the bottom of the range; other values are clamped before the division.
    if (std::isnan(v)) return 0.0;
    v = std::clamp(v, min, max);
    const double n = (double{v} - min) / (double{max} - min);
    // Skew bends the linear position: with min 0, max 10 and skew 2, the value 5 gives n = 0.5 and
    // returns 0.25.
    return skew == 1.0f ? n : std::pow(n, double{skew});
}

float Range::unnormalize(double n) const {
    n = clamp01(n);
    // Inverse of normalize: with the same range, 0.25 raised to 1/2 gives 0.5, which maps back to
    // 5.
    const double shaped = skew == 1.0f ? n : std::pow(n, 1.0 / skew);
    return static_cast<float>(min + shaped * (double{max} - min));
}

std::string_view trim(std::string_view text) {
    while (std::size_t n = white_space_at_front(text)) text.remove_prefix(n);
    while (std::size_t n = white_space_at_back(text)) text.remove_suffix(n);
    return text;
}

std::string shortest_decimal(float v) {
    char buf[64];
    // Fixed notation without a precision gives the shortest text that reads back to the same
    // float, so 0.1f prints as "0.1" and 1e10f prints as all its digits.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

namespace {

// A number too large or too small for a float still reads: as the largest float or as the
// nearest float to it, so the parameter's clamp takes it to an end of its range.
std::optional<float> beyond_float_range(std::string_view text) {
    // Called only after the float parse reported out of range, so the text is not empty. The text
    // is read again as a double; a double parse that also overflows is judged by the exponent's
    // sign alone. Example: "1e400" gives the largest float and "-1e-400" gives negative zero.
    const bool negative = text.front() == '-';
    constexpr float largest = std::numeric_limits<float>::max();
    double d = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec == std::errc{}) {
        if (std::fabs(d) > largest) return negative ? -largest : largest;
        return static_cast<float>(d);
    }
    // Beyond double range too: tiny when the exponent is negative.
    const std::size_t e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    const float v = tiny ? 0.0f : largest;
    return negative ? -v : v;
}

}  // namespace

std::optional<float> parse_decimal(std::string_view text) {
    // One optional sign: from_chars takes '-' but not '+'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    const char* const end = text.data() + text.size();
    float v = 0.0f;
    const auto r = std::from_chars(text.data(), end, v);
    // The whole text must be a number, so "1.5dB" fails here; callers remove units first.
    if (r.ptr != end) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) return beyond_float_range(text);
    // "inf" and "nan" parse successfully but are refused as not finite.
    if (r.ec != std::errc{} || !std::isfinite(v)) return std::nullopt;
    return v;
}

FloatParam::FloatParam(Options options)
    : Param(options.name, false),
      options_(std::move(options)),
      value_(options_.default_value),
      normalized_(static_cast<float>(options_.range.normalize(options_.default_value))),
      unmodulated_(options_.default_value),
      unmodulated_normalized_(
          static_cast<float>(options_.range.normalize(options_.default_value))) {}

// Built from the unmodulated value, so the host sees the position it set and not the modulated
// one.
double FloatParam::host_normalized() const {
    return options_.range.normalize(unmodulated_value());
}

double FloatParam::default_normalized() const {
    return options_.range.normalize(options_.default_value);
}

float FloatParam::preview_plain(double n) const {
    float v = options_.range.unnormalize(n);
    if (options_.step) {
        const float step = *options_.step;
        // Snaps to the nearest step, then clamps again because snapping can leave the range.
        // Example: range 0..1 with step 0.4 maps n = 1 to 1.2 after rounding, and the clamp
        // returns 1.
        v = std::clamp(std::round(v / step) * step, options_.range.min, options_.range.max);
    }
    return v;
}

void FloatParam::update_current() {
    const float offset = offset_.load(std::memory_order_relaxed);
    const float plain = unmodulated_.load(std::memory_order_relaxed);
    if (offset == 0.0f) {
        value_.store(plain, std::memory_order_relaxed);
        normalized_.store(unmodulated_normalized(), std::memory_order_relaxed);
        return;
    }
    // A nonzero offset is added in normalized space to the unmodulated position, then snapped to
    // the step. Example: range 0..10, no skew, plain 4 and offset 0.3 give 0.7, which is 7. The
    // normalized copy is recomputed from the snapped value.
    const float v = preview_plain(clamp01(host_normalized() + offset));
    value_.store(v, std::memory_order_relaxed);
    normalized_.store(static_cast<float>(options_.range.normalize(v)), std::memory_order_relaxed);
}

void FloatParam::set_plain(float v) {
    unmodulated_.store(v, std::memory_order_relaxed);
    unmodulated_normalized_.store(static_cast<float>(options_.range.normalize(v)),
                                  std::memory_order_relaxed);
    // Every change of the unmodulated value refreshes the current value, so the two stay
    // consistent with the offset.
    update_current();
}

void FloatParam::set_normalized(double n) {
    set_plain(preview_plain(n));
}

void FloatParam::set_modulation(float offset) {
    // A non-finite offset is stored as 0, which removes modulation instead of poisoning the value.
    offset_.store(std::isfinite(offset) ? offset : 0.0f, std::memory_order_relaxed);
    update_current();
}

std::string FloatParam::value_to_text(float v) const {
    // A custom formatter, when given, replaces both the default formatting and the unit.
    if (options_.value_to_text) return options_.value_to_text(v);
    if (!options_.step) return shortest_decimal(v) + options_.unit;
    const float step = *options_.step;
    int decimals = 0;
    // Picks the fewest decimals, at most 5, at which one step is at least 1. Example: step 0.05
    // needs 2 decimals, and 0.437 rounds to 9 steps and prints as "0.45".
    while (decimals < 5 && step * std::pow(10.0f, static_cast<float>(decimals)) < 1.0f) {
        ++decimals;
    }
    const float rounded = std::round(v / step) * step;
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr) + options_.unit;
}

std::string FloatParam::normalized_to_text(double n) const {
    return value_to_text(preview_plain(n));
}

std::optional<double> FloatParam::text_to_normalized(std::string_view text) const {
    text = trim(text);
    std::optional<float> v;
    if (options_.text_to_value) {
        v = options_.text_to_value(text);
    } else {
        const std::string_view unit = options_.unit;
        while (!unit.empty() && text.ends_with(unit)) text.remove_suffix(unit.size());
        v = parse_decimal(text);
    }
    if (!v) return std::nullopt;
    // normalize clamps, so typed values outside the range land at its ends.
    return options_.range.normalize(*v);
}

SavedValue FloatParam::saved_value() const {
    return {.type = SavedValue::Type::F32, .f32 = unmodulated_value()};
}

bool FloatParam::load_value(const SavedValue& value) {
    if (value.type != SavedValue::Type::F32) return false;
    // Clamped like every value read from outside, so a saved project always activates; a value
    // in range is taken bit for bit (not rounded to the step).
    set_plain(std::clamp(value.f32, options_.range.min, options_.range.max));
    return true;
}

EnumParam::EnumParam(std::string name, std::vector<EnumEntry> entries, std::int32_t default_index)
    : Param(std::move(name), false),
      entries_(std::move(entries)),
      default_(default_index),
      index_(default_index),
      unmodulated_(default_index) {}

std::uint32_t EnumParam::step_count() const {
    // The number of entries minus one, but never below 1, so an enum with zero or one entry still
    // reports one step.
    return entries_.size() > 1 ? static_cast<std::uint32_t>(entries_.size() - 1) : 1u;
}

float EnumParam::index_to_normalized(std::int32_t index) const {
    if (entries_.size() < 2) return 0.0f;
    // Spreads indices evenly over 0..1: with 5 entries, index 2 becomes 0.5. With fewer than two
    // entries the result is 0.
    return static_cast<float>(
        clamp01(static_cast<double>(index) / static_cast<double>(entries_.size() - 1)));
}

std::int32_t EnumParam::normalized_to_index(double n) const {
    if (entries_.size() < 2) return 0;
    return static_cast<std::int32_t>(
        std::round(clamp01(n) * static_cast<double>(entries_.size() - 1)));
}

void EnumParam::update_current() {
    const float offset = offset_.load(std::memory_order_relaxed);
    const std::int32_t plain = unmodulated_index();
    // The offset is applied in normalized space and rounded back to an entry. Example: with 5
    // entries, index 1 (0.25) plus offset 0.3 gives 0.55, which becomes index 2.
    index_.store(offset == 0.0f ? plain : normalized_to_index(index_to_normalized(plain) + offset),
                 std::memory_order_relaxed);
}

void EnumParam::set_index(std::int32_t index) {
    unmodulated_.store(index, std::memory_order_relaxed);
    update_current();
}

void EnumParam::set_normalized(double n) {
    set_index(normalized_to_index(n));
}

void EnumParam::set_modulation(float offset) {
    offset_.store(std::isfinite(offset) ? offset : 0.0f, std::memory_order_relaxed);
    update_current();
}

std::string EnumParam::normalized_to_text(double n) const {
    if (entries_.empty()) return {};
    return entries_[static_cast<std::size_t>(normalized_to_index(n))].name;
}

std::optional<double> EnumParam::text_to_normalized(std::string_view text) const {
    text = trim(text);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The match is exact and case-sensitive after trimming; with duplicate names the first
        // entry wins.
        if (entries_[i].name == text) return index_to_normalized(static_cast<std::int32_t>(i));
    }
    return std::nullopt;
}

SavedValue EnumParam::saved_value() const {
    const std::int32_t index = unmodulated_index();
    // An entry with an id is saved by that id, so the state does not depend on the entry's
    // position; entries without an id, and indices outside the entries, are saved as the raw
    // index.
    if (index >= 0 && static_cast<std::size_t>(index) < entries_.size() &&
        !entries_[static_cast<std::size_t>(index)].id.empty()) {
        return {.type = SavedValue::Type::String,
                .text = entries_[static_cast<std::size_t>(index)].id};
    }
    return {.type = SavedValue::Type::I32, .i32 = index};
}

bool EnumParam::load_value(const SavedValue& value) {
    if (value.type == SavedValue::Type::String) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // An id that matches no entry returns false and leaves the parameter unchanged.
            if (!entries_[i].id.empty() && entries_[i].id == value.text) {
                set_index(static_cast<std::int32_t>(i));
                return true;
            }
        }
        return false;
    }
    // An index outside the entries would name no entry: skipped.
    if (value.type == SavedValue::Type::I32 && value.i32 >= 0 &&
        static_cast<std::size_t>(value.i32) < entries_.size()) {
        set_index(value.i32);
        return true;
    }
    return false;
}

BoolParam::BoolParam(std::string name, bool default_value, bool is_bypass)
    : Param(std::move(name), is_bypass),
      default_(default_value),
      value_(default_value),
      unmodulated_(default_value) {}

void BoolParam::update_current() {
    const float offset = offset_.load(std::memory_order_relaxed);
    const bool plain = unmodulated_value();
    // The plain value counts as 0 or 1 before the offset is added, and the result is true above
    // 0.5. Example: true with an offset of -0.6 gives 0.4, which is false.
    value_.store(offset == 0.0f ? plain : (plain ? 1.0f : 0.0f) + offset > 0.5f,
                 std::memory_order_relaxed);
}

void BoolParam::set_value(bool v) {
    unmodulated_.store(v, std::memory_order_relaxed);
    update_current();
}

void BoolParam::set_normalized(double n) {
    // Exactly 0.5 reads as false.
    set_value(n > 0.5);
}

void BoolParam::set_modulation(float offset) {
    offset_.store(std::isfinite(offset) ? offset : 0.0f, std::memory_order_relaxed);
    update_current();
}

std::string BoolParam::normalized_to_text(double n) const {
    return n > 0.5 ? "On" : "Off";
}

std::optional<double> BoolParam::text_to_normalized(std::string_view text) const {
    text = trim(text);
    // Only ASCII letters are lowered; the accepted words are "on", "true", "off" and "false".
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "on" || lower == "true") return 1.0;
    if (lower == "off" || lower == "false") return 0.0;
    return std::nullopt;
}

SavedValue BoolParam::saved_value() const {
    return {.type = SavedValue::Type::Bool, .boolean = unmodulated_value()};
}

bool BoolParam::load_value(const SavedValue& value) {
    // A saved value of another type is refused, and the parameter keeps its value.
    if (value.type != SavedValue::Type::Bool) return false;
    set_value(value.boolean);
    return true;
}

}  // namespace fw
