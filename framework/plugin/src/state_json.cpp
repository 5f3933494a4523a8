// The only file that parses JSON: the saved-state document and the field texts in it.
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "framework/state.h"

namespace fw {
namespace {

constexpr int kMaxDepth = 128;

// A parsed JSON value that keeps what the checks need and a plain tree loses: repeated keys in
// order and the text of every non-integer number.
struct Node {
    enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    std::string text;  // string value, or a float's source text
    std::vector<std::string> keys;
    std::vector<Node> items;
};

class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
  public:
    Node root;

    bool null() override { return add(Node{}); }
    bool boolean(bool v) override { return add(Node{.kind = Node::Kind::Bool, .boolean = v}); }
    bool number_integer(number_integer_t v) override {
        return add(Node{.kind = Node::Kind::Int, .integer = v});
    }
    bool number_unsigned(number_unsigned_t v) override {
        return add(Node{.kind = Node::Kind::Uint, .unsigned_integer = v});
    }
    bool number_float(number_float_t, const string_t& s) override {
        return add(Node{.kind = Node::Kind::Float, .text = s});
    }
    bool string(string_t& s) override {
        return add(Node{.kind = Node::Kind::String, .text = std::move(s)});
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Node::Kind::Object); }
    bool key(string_t& k) override {
        stack_.back()->keys.push_back(std::move(k));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    Node* add(Node node) {
        if (stack_.empty()) {
            root = std::move(node);
            return &root;
        }
        stack_.back()->items.push_back(std::move(node));
        return &stack_.back()->items.back();
    }
    bool open(Node::Kind kind) {
        if (static_cast<int>(stack_.size()) >= kMaxDepth) return false;
        // Children are added only to the innermost open node, so this pointer stays valid.
        stack_.push_back(add(Node{.kind = kind}));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<Node*> stack_;
};

std::optional<Node> parse(std::string_view text) {
    TreeBuilder builder;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                   nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    return std::move(builder.root);
}

std::optional<float> read_f32(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Int:
            return static_cast<float>(n.integer);
        case Node::Kind::Uint:
            return static_cast<float>(n.unsigned_integer);
        case Node::Kind::Float: {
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

std::optional<SavedValue> read_value(const Node& n) {
    if (n.kind != Node::Kind::Object || n.keys.size() != 1) return std::nullopt;
    const std::string& type = n.keys[0];
    const Node& v = n.items[0];
    if (type == "f32") {
        const auto f = read_f32(v);
        if (!f) return std::nullopt;
        return SavedValue{.type = SavedValue::Type::F32, .f32 = *f};
    }
    if (type == "i32") {
        std::int64_t i = 0;
        if (v.kind == Node::Kind::Int) {
            i = v.integer;
        } else if (v.kind == Node::Kind::Uint && v.unsigned_integer <= INT32_MAX) {
            i = static_cast<std::int64_t>(v.unsigned_integer);
        } else {
            return std::nullopt;
        }
        if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
        return SavedValue{.type = SavedValue::Type::I32, .i32 = static_cast<std::int32_t>(i)};
    }
    if (type == "bool" && v.kind == Node::Kind::Bool) {
        return SavedValue{.type = SavedValue::Type::Bool, .boolean = v.boolean};
    }
    if (type == "string" && v.kind == Node::Kind::String) {
        return SavedValue{.type = SavedValue::Type::String, .text = v.text};
    }
    return std::nullopt;
}

bool read_params(const Node& n, std::map<std::string, SavedValue>& out) {
    if (n.kind != Node::Kind::Object) return false;
    for (std::size_t i = 0; i < n.keys.size(); ++i) {
        auto value = read_value(n.items[i]);
        if (!value) return false;
        out[n.keys[i]] = std::move(*value);
    }
    return true;
}

bool read_fields(const Node& n, Fields& out) {
    if (n.kind != Node::Kind::Object) return false;
    for (std::size_t i = 0; i < n.keys.size(); ++i) {
        if (n.items[i].kind != Node::Kind::String) return false;
        out[n.keys[i]] = n.items[i].text;
    }
    return true;
}

}  // namespace

std::optional<StateDocument> read_state_document(std::string_view text) {
    const auto root = parse(text);
    if (!root) return std::nullopt;
    const Node* version = nullptr;
    const Node* params = nullptr;
    const Node* fields = nullptr;
    if (root->kind == Node::Kind::Array) {
        if (root->items.size() != 3) return std::nullopt;
        version = &root->items[0];
        params = &root->items[1];
        fields = &root->items[2];
    } else if (root->kind == Node::Kind::Object) {
        for (std::size_t i = 0; i < root->keys.size(); ++i) {
            const std::string& key = root->keys[i];
            const Node** slot = key == "version"  ? &version
                                : key == "params" ? &params
                                : key == "fields" ? &fields
                                                  : nullptr;
            if (!slot) continue;
            if (*slot) return std::nullopt;  // given twice
            *slot = &root->items[i];
        }
    } else {
        return std::nullopt;
    }
    if (!params || !fields) return std::nullopt;
    if (version && version->kind != Node::Kind::String) return std::nullopt;
    StateDocument doc;
    if (!read_params(*params, doc.params) || !read_fields(*fields, doc.fields)) return std::nullopt;
    return doc;
}

std::optional<WindowSize> parse_window_size_json(std::string_view text) {
    const auto root = parse(text);
    if (!root || root->kind != Node::Kind::Object) return std::nullopt;
    const Node* size = nullptr;
    for (std::size_t i = 0; i < root->keys.size(); ++i) {
        if (root->keys[i] == "size") size = &root->items[i];
    }
    if (!size || size->kind != Node::Kind::Array || size->items.size() != 2) return std::nullopt;
    std::uint32_t wh[2];
    for (int i = 0; i < 2; ++i) {
        const Node& v = size->items[static_cast<std::size_t>(i)];
        if (v.kind != Node::Kind::Uint || v.unsigned_integer > UINT32_MAX) return std::nullopt;
        wh[i] = static_cast<std::uint32_t>(v.unsigned_integer);
    }
    return WindowSize{wh[0], wh[1]};
}

}  // namespace fw
