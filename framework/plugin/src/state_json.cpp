// The only file that parses JSON: the saved-state document and the field texts in it. Both are
// read as a stream of parser events and checked on the way, keeping only the values wanted, so
// memory stays near the size of what is kept whatever the document holds.
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <system_error>

#include "framework/state.h"

namespace fw {
namespace {

constexpr int kMaxDepth = 128;
// Larger windows than any display takes; the GL driver of some hosts crashes on them.
constexpr std::uint32_t kMaxWindowSide = 16384;

using Sax = nlohmann::json_sax<nlohmann::json>;

// A scalar as the parser hands it over; a float keeps its source text.
struct Scalar {
    enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Float, String };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    std::string_view text;
};

std::optional<float> read_f32(const Scalar& n) {
    switch (n.kind) {
        case Scalar::Kind::Int:
            return static_cast<float>(n.integer);
        case Scalar::Kind::Uint:
            return static_cast<float>(n.unsigned_integer);
        case Scalar::Kind::Float: {
            // Read from the text: going through a double could round twice.
            float v = 0.0f;
            const char* end = n.text.data() + n.text.size();
            const auto r = std::from_chars(n.text.data(), end, v);
            if (r.ec != std::errc{} || r.ptr != end || !std::isfinite(v)) return std::nullopt;
            return v;
        }
        default:
            return std::nullopt;
    }
}

std::optional<SavedValue> read_value(std::string_view type, const Scalar& v) {
    if (type == "f32") {
        const auto f = read_f32(v);
        if (!f) return std::nullopt;
        return SavedValue{.type = SavedValue::Type::F32, .f32 = *f};
    }
    if (type == "i32") {
        std::int64_t i = 0;
        if (v.kind == Scalar::Kind::Int) {
            i = v.integer;
        } else if (v.kind == Scalar::Kind::Uint && v.unsigned_integer <= INT32_MAX) {
            i = static_cast<std::int64_t>(v.unsigned_integer);
        } else {
            return std::nullopt;
        }
        if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
        return SavedValue{.type = SavedValue::Type::I32, .i32 = static_cast<std::int32_t>(i)};
    }
    if (type == "bool" && v.kind == Scalar::Kind::Bool) {
        return SavedValue{.type = SavedValue::Type::Bool, .boolean = v.boolean};
    }
    if (type == "string" && v.kind == Scalar::Kind::String) {
        return SavedValue{.type = SavedValue::Type::String, .text = std::string(v.text)};
    }
    return std::nullopt;
}

// Turns the parser's events into scalars and containers, and counts the nesting depth.
class Reader : public Sax {
  public:
    bool null() override { return scalar({}); }
    bool boolean(bool v) override { return scalar({.kind = Scalar::Kind::Bool, .boolean = v}); }
    bool number_integer(number_integer_t v) override {
        return scalar({.kind = Scalar::Kind::Int, .integer = v});
    }
    bool number_unsigned(number_unsigned_t v) override {
        return scalar({.kind = Scalar::Kind::Uint, .unsigned_integer = v});
    }
    bool number_float(number_float_t, const string_t& s) override {
        return scalar({.kind = Scalar::Kind::Float, .text = s});
    }
    bool string(string_t& s) override { return scalar({.kind = Scalar::Kind::String, .text = s}); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(true); }
    bool end_array() override { return close(false); }
    bool key(string_t& k) override { return member(k); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  protected:
    // The value at `depth` (1 for the root's members) is a scalar, or a container opens or closes.
    virtual bool on_scalar(int depth, const Scalar& v) = 0;
    virtual bool on_open(int depth, bool object) = 0;
    virtual bool on_close(int depth, bool object) = 0;
    virtual bool on_key(int depth, std::string_view key) = 0;
    int depth_ = 0;  // containers open

  private:
    bool scalar(const Scalar& v) { return on_scalar(depth_, v); }
    bool open(bool object) {
        if (depth_ >= kMaxDepth || !on_open(depth_, object)) return false;
        ++depth_;
        return true;
    }
    bool close(bool object) {
        --depth_;
        return on_close(depth_, object);
    }
    bool member(std::string_view key) { return on_key(depth_, key); }
};

bool parse(std::string_view text, Sax& reader) {
    return nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                     nlohmann::json::input_format_t::json, true);
}

// Checks the document's shape as it is read and keeps the typed values and the fields. Depth 0
// is the root; 1 its members; 2 the parameters and fields; 3 a parameter's typed member.
class StateReader final : public Reader {
  public:
    StateReader(StateDocument& doc, const std::function<bool(std::string_view)>& keep_id)
        : doc_(doc), keep_id_(keep_id) {}

    bool complete() const { return done_; }

  private:
    enum class Role : std::uint8_t { Skip, Version, Params, Fields };

    // What the root member now being read is.
    Role role() const {
        if (!array_root_) return member_;
        return index_ == 1 ? Role::Version : index_ == 2 ? Role::Params : Role::Fields;
    }
    // A value starts at depth 1: the root array counts its items and refuses a fourth.
    bool next_root_value() {
        if (!array_root_) return true;
        return ++index_ <= 3;
    }

    bool on_key(int depth, std::string_view key) override {
        if (depth == 1) {
            member_ = key == "version"  ? Role::Version
                      : key == "params" ? Role::Params
                      : key == "fields" ? Role::Fields
                                        : Role::Skip;
            if (member_ == Role::Skip) return true;
            bool& seen = seen_[static_cast<std::size_t>(member_)];
            if (seen) return false;  // given twice
            seen = true;
            return true;
        }
        if (depth == 2 && skip_depth_ == 0) {
            key_.assign(key);
            typed_members_ = 0;
            return true;
        }
        if (depth == 3 && skip_depth_ == 0) {
            // A parameter's value has exactly one member.
            if (++typed_members_ > 1) return false;
            type_.assign(key);
        }
        return true;
    }

    bool on_scalar(int depth, const Scalar& v) override {
        if (depth == 0) return false;  // the root is an object or an array
        if (skip_depth_ > 0) return true;
        if (depth == 1) {
            if (!next_root_value()) return false;
            const Role r = role();
            if (r == Role::Version) {
                if (v.kind != Scalar::Kind::String) return false;
                if (array_root_) seen_[static_cast<std::size_t>(Role::Version)] = true;
            }
            return r == Role::Skip || r == Role::Version;
        }
        if (depth == 2) {
            if (role() == Role::Params || v.kind != Scalar::Kind::String) return false;
            doc_.fields[key_] = std::string(v.text);
            return true;
        }
        // depth 3: a parameter's typed value
        auto value = read_value(type_, v);
        if (!value) return false;
        if (!keep_id_ || keep_id_(key_)) doc_.params[key_] = std::move(*value);
        return true;
    }

    bool on_open(int depth, bool object) override {
        if (depth == 0) {
            if (!object) array_root_ = true;
            return true;
        }
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        if (depth == 1) {
            if (!next_root_value()) return false;
            const Role r = role();
            if (r == Role::Skip) {
                skip_depth_ = 1;
                return true;
            }
            if (r == Role::Version || !object) return false;
            if (array_root_) seen_[static_cast<std::size_t>(r)] = true;
            return true;
        }
        // Only a parameter's value, an object, opens below the root's members.
        return depth == 2 && object && role() == Role::Params;
    }

    bool on_close(int depth, bool) override {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        if (depth == 2) return typed_members_ == 1;
        if (depth == 0) {
            if (array_root_ && index_ != 3) return false;
            done_ = seen_[static_cast<std::size_t>(Role::Params)] &&
                    seen_[static_cast<std::size_t>(Role::Fields)];
            return done_;
        }
        return true;
    }

    StateDocument& doc_;
    const std::function<bool(std::string_view)>& keep_id_;
    bool array_root_ = false;
    int index_ = 0;  // root array items begun
    Role member_ = Role::Skip;
    std::array<bool, 4> seen_{};
    int skip_depth_ = 0;  // containers open inside a skipped member
    std::string key_;     // the parameter id or field key being read
    std::string type_;    // the typed member's key
    int typed_members_ = 0;
    bool done_ = false;
};

// {"size":[w,h]}: members other than "size" are skipped; of several "size" the last counts.
class WindowSizeReader final : public Reader {
  public:
    std::optional<WindowSize> result() const {
        if (!done_ || !size_ok_ || items_ != 2) return std::nullopt;
        return WindowSize{wh_[0], wh_[1]};
    }

  private:
    bool on_key(int depth, std::string_view key) override {
        if (depth == 1 && key == "size") {
            in_size_ = true;
            size_ok_ = false;  // until its value turns out to be an array
            items_ = 0;
        } else if (depth == 1) {
            in_size_ = false;
        }
        return true;
    }
    bool on_scalar(int depth, const Scalar& v) override {
        if (depth == 0) return false;
        // A scalar "size" leaves `size_ok_` false: only an opened array sets it.
        if (!in_size_ || !size_ok_) return true;
        if (items_ < 2 && v.kind == Scalar::Kind::Uint && v.unsigned_integer <= UINT32_MAX) {
            wh_[items_++] = static_cast<std::uint32_t>(v.unsigned_integer);
        } else {
            size_ok_ = false;
        }
        return true;
    }
    bool on_open(int depth, bool object) override {
        if (depth == 0) return object;
        if (in_size_) size_ok_ = depth == 1 && !object;
        return true;
    }
    bool on_close(int depth, bool) override {
        if (depth == 0) done_ = true;
        if (depth == 1) in_size_ = false;
        return true;
    }

    bool in_size_ = false;
    bool size_ok_ = false;
    int items_ = 0;
    std::uint32_t wh_[2] = {0, 0};
    bool done_ = false;
};

}  // namespace

std::optional<StateDocument> read_state_document(
    std::string_view text, const std::function<bool(std::string_view)>& keep_id) {
    StateDocument doc;
    StateReader reader(doc, keep_id);
    if (!parse(text, reader) || !reader.complete()) return std::nullopt;
    return doc;
}

std::optional<WindowSize> parse_window_size_json(std::string_view text) {
    WindowSizeReader reader;
    if (!parse(text, reader)) return std::nullopt;
    const auto size = reader.result();
    if (!size || size->width == 0 || size->height == 0 || size->width > kMaxWindowSide ||
        size->height > kMaxWindowSide) {
        return std::nullopt;
    }
    return size;
}

}  // namespace fw
