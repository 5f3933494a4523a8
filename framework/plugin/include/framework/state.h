#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/editor_window_state.h"
#include "framework/param.h"

namespace fw {

// Persisted fields that are not parameters: key to JSON text.
using Fields = std::map<std::string, std::string>;

// The host's byte streams, as a context and a call that may move fewer bytes than asked.
struct OutStream {
    void* ctx = nullptr;
    // Bytes written, 0 for none, negative on error.
    std::int64_t (*write)(void* ctx, const void* data, std::uint64_t size) = nullptr;
};
struct InStream {
    void* ctx = nullptr;
    // Bytes read, 0 at the end, negative on error.
    std::int64_t (*read)(void* ctx, void* data, std::uint64_t size) = nullptr;
};

// A decoded state document: the typed values by parameter id and the fields.
struct StateDocument {
    std::map<std::string, SavedValue> params;
    Fields fields;
};

// The number form of saved 32-bit floats: the shortest decimal that reads back as v, without
// exponent for decimal exponents -6 to 12 ("6.0", "0.000001"), else "1e-7", "1.5e+13".
std::string format_f32(float v);

// The compact document {"version":…,"params":{…},"fields":{…}}; none when a text is not UTF-8.
std::optional<std::string> write_state_document(std::string_view version,
                                                const std::map<std::string, SavedValue>& params,
                                                const Fields& fields);
// Parses and checks the document's shape; none for any fault. Only the values of ids that
// `keep_id` accepts (all without it) are kept, though every value's shape is checked.
std::optional<StateDocument> read_state_document(
    std::string_view text, const std::function<bool(std::string_view)>& keep_id = {});

// The stream: an 8-byte little-endian length, then the document.
bool write_state_stream(const OutStream& stream, std::string_view document);
std::optional<std::string> read_state_stream(const InStream& stream);

// Every parameter's unmodulated value by id, for the writer.
std::map<std::string, SavedValue> saved_params(const ParamList& params);
// Sets the document's values in ascending id order, skipping unknown ids and unsuitable types.
void apply_saved_params(const std::map<std::string, SavedValue>& values, const ParamList& params);

// Every parameter's unmodulated value and the fields as one document.
std::optional<std::string> save_state_document(std::string_view version, const ParamList& params,
                                               const Fields& fields);
// Only a well-formed document changes anything: then its values are applied and its fields
// returned for the plug-in to take.
std::optional<Fields> load_state_document(std::string_view text, const ParamList& params);

// The editor window record as a field text, {"size":[w,h]}, and back.
std::string window_size_json(WindowSize size);
std::optional<WindowSize> parse_window_size_json(std::string_view text);

}  // namespace fw
