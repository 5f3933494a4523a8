/*
 * Tests saved state: the float text form, writing and reading the JSON state document with its
 * accepted shapes and limits, the window-size JSON, the length-framed stream, and applying saved
 * values to parameters. FakeStream moves at most chunk bytes a call and fails after a set total,
 * so the stream code under test must loop over short transfers and handle errors.
 */
#include "framework/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace fw {
namespace {

TEST(FormatF32, WritesTheShortestRoundTripForm) {
    struct Case {
        float value;
        const char* text;
    };
    // Whole values keep a trailing .0; the exponent form appears for 1e-7 and 1.5e13 but not for
    // 0.000001 or 1e12, and the digits are the fewest that read back as the same float, such as
    // 1.1754944e-38.
    for (const Case& c :
         {Case{6.0f, "6.0"}, Case{16000.0f, "16000.0"}, Case{0.5f, "0.5"}, Case{0.0f, "0.0"},
          Case{-0.0f, "-0.0"}, Case{0.000001f, "0.000001"}, Case{1e-7f, "1e-7"},
          Case{1.5e13f, "1.5e+13"}, Case{1e12f, "1000000000000.0"}, Case{0.1f, "0.1"},
          Case{-12.25f, "-12.25"}, Case{0.35355338f, "0.35355338"},
          Case{1.17549435e-38f, "1.1754944e-38"},
          Case{std::numeric_limits<float>::max(), "3.4028235e+38"},
          Case{123456.79f, "123456.79"}}) {
        EXPECT_EQ(format_f32(c.value), c.text) << c.text;
    }
}

TEST(FormatF32, ReadsBackAsTheSameFloat) {
    for (float v : {0.1f, 1.0f / 3.0f, 19999.0f, 2.7182817f, 7.006492e-45f, -1e-6f, 9.999999e12f}) {
        const auto doc =
            write_state_document("1", {{"x", {.type = SavedValue::Type::F32, .f32 = v}}}, {});
        ASSERT_TRUE(doc);
        const auto back = read_state_document(*doc);
        ASSERT_TRUE(back) << *doc;
        EXPECT_EQ(back->params.at("x").f32, v) << *doc;
    }
}

TEST(StateDocument, WritesCompactSortedTypedValues) {
    const std::map<std::string, SavedValue> params = {
        {"b", {.type = SavedValue::Type::Bool, .boolean = true}},
        {"a", {.type = SavedValue::Type::F32, .f32 = std::numeric_limits<float>::infinity()}},
        {"c", {.type = SavedValue::Type::String, .text = "q\"\\\n\x01\xc3\xa9"}},
        {"d", {.type = SavedValue::Type::I32, .i32 = -3}},
    };
    EXPECT_EQ(write_state_document("0.5.0", params, {{"z", "{\"k\":1}"}, {"y", ""}}),
              "{\"version\":\"0.5.0\",\"params\":{\"a\":{\"f32\":null},\"b\":{\"bool\":true},"
              "\"c\":{\"string\":\"q\\\"\\\\\\n\\u0001\xc3\xa9\"},\"d\":{\"i32\":-3}},"
              "\"fields\":{\"y\":\"\",\"z\":\"{\\\"k\\\":1}\"}}");
    EXPECT_FALSE(write_state_document("0.5.0", {}, {{"bad", "\xff"}}));  // not UTF-8
}

TEST(StateDocument, ReaderAcceptsAndRefusesShapes) {
    struct Case {
        const char* text;
        bool ok;
    };
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    const std::string too_deep = std::string(129, '[') + std::string(129, ']');
    for (const Case& c : {
             // version is optional but must be a string; params and fields must each appear once;
             // other keys are ignored; an array of exactly three items is also taken. Each saved
             // value is an object with exactly one known type key whose value fits it: f32 a
             // number within float range, i32 an integer within 32 bits, bool a literal. Fields
             // hold only strings, and trailing text is refused.
             Case{R"({"version":"x","params":{},"fields":{}})", true},
             Case{R"({"params":{},"fields":{}})", true},
             Case{R"({"params":{},"fields":{},"extra":[1,{"a":null}]})", true},
             Case{R"( {"params":{},"fields":{}} )"
                  "\t\r\n",
                  true},
             Case{R"(["v",{"a":{"f32":1}},{}])", true},
             Case{R"({"params":{}})", false},
             Case{R"({"fields":{}})", false},
             Case{R"({"params":{},"fields":{},"params":{}})", false},
             Case{R"({"version":"a","version":"b","params":{},"fields":{}})", false},
             Case{R"({"version":5,"params":{},"fields":{}})", false},
             Case{R"(["v",{}])", false},
             Case{R"({"params":{},"fields":{}} x)", false},
             Case{R"({"params":{"a":{"f32":null}},"fields":{}})", false},
             Case{R"({"params":{"a":{"f32":"1"}},"fields":{}})", false},
             Case{R"({"params":{"a":{"f32":1e39}},"fields":{}})", false},
             Case{R"({"params":{"a":{"f32":1,"bool":true}},"fields":{}})", false},
             Case{R"({"params":{"a":{}},"fields":{}})", false},
             Case{R"({"params":{"a":{"u8":1}},"fields":{}})", false},
             Case{R"({"params":{"a":{"i32":2147483648}},"fields":{}})", false},
             Case{R"({"params":{"a":{"i32":1.0}},"fields":{}})", false},
             Case{R"({"params":{"a":{"bool":1}},"fields":{}})", false},
             Case{R"({"params":{"a":1},"fields":{}})", false},
             Case{R"({"params":[],"fields":{}})", false},
             Case{R"({"params":{},"fields":{"e":1}})", false},
             Case{"", false},
             Case{"[1,2", false},
         }) {
        EXPECT_EQ(read_state_document(c.text).has_value(), c.ok) << c.text;
    }
    EXPECT_FALSE(read_state_document(deep));  // parses, but is no state
    // The object is the first level.
    const std::string deep_state =
        R"({"params":{},"fields":{},"x":)" + std::string(127, '[') + std::string(127, ']') + "}";
    // 127 arrays inside the top object make 128 levels, the limit; one more array is refused.
    EXPECT_TRUE(read_state_document(deep_state)) << "128 levels are allowed";
    const std::string too_deep_state =
        R"({"params":{},"fields":{},"x":)" + std::string(128, '[') + std::string(128, ']') + "}";
    EXPECT_FALSE(read_state_document(too_deep_state));
}

TEST(StateDocument, ReaderTakesTypedValuesAndTheLaterDuplicate) {
    const auto doc = read_state_document(
        R"({"params":{"a":{"f32":12},"b":{"i32":-2147483648},"c":{"bool":false},)"
        R"("d":{"string":"hard"},"a":{"f32":0.1}},"fields":{"e":"x","e":"y"}})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->params.at("a"), (SavedValue{.type = SavedValue::Type::F32, .f32 = 0.1f}));
    EXPECT_EQ(doc->params.at("b").i32, INT32_MIN);
    EXPECT_EQ(doc->params.at("c"), (SavedValue{.type = SavedValue::Type::Bool}));
    EXPECT_EQ(doc->params.at("d").text, "hard");
    EXPECT_EQ(doc->fields.at("e"), "y");
}

TEST(WindowSizeJson, RoundTripAndRefusals) {
    EXPECT_EQ(window_size_json({1180, 760}), R"({"size":[1180,760]})");
    // Only the top-level size counts; a size nested in another value is skipped, and a later size
    // replaces an earlier invalid one.
    EXPECT_EQ(parse_window_size_json(R"({"size":[640,480]})"), (WindowSize{640, 480}));
    EXPECT_EQ(parse_window_size_json(R"({"x":[1,{"size":[2,2]}],"size":[16384,1],"y":1})"),
              (WindowSize{16384, 1}));
    EXPECT_EQ(parse_window_size_json(R"({"size":[3],"size":[700,800]})"), (WindowSize{700, 800}));
    // A side of zero or over 16384 is no window size.
    for (const char* bad :
         {R"({"size":[1,2,3]})", R"({"size":[-1,2]})", R"({"size":[1.5,2]})",
          R"({"size":[4294967296,2]})", R"({"width":1})", "[1,2]", "{", "",
          R"({"size":[4294967295,1]})", R"({"size":[0,480]})", R"({"size":[640,0]})",
          R"({"size":[16385,480]})", R"({"size":[640,16385]})", R"({"size":[32768,32768]})",
          R"({"size":[640,480],"size":[1]})", R"({"size":[[640],480]})",
          R"({"size":{"w":640,"h":480}})", R"({"size":640})"}) {
        EXPECT_FALSE(parse_window_size_json(bad)) << bad;
    }
}

// A stream that moves at most `chunk` bytes a call and can end or fail early.
struct FakeStream {
    std::string bytes;
    std::size_t pos = 0;
    std::size_t chunk = 1;
    std::size_t fail_after = std::string::npos;  // total bytes before an error

    // Fails with -1 once fail_after bytes are stored; otherwise stores the smallest of the
    // request, chunk and what is left before the failure point.
    static std::int64_t write(void* ctx, const void* data, std::uint64_t size) {
        auto& s = *static_cast<FakeStream*>(ctx);
        if (s.bytes.size() >= s.fail_after) return -1;
        const std::size_t n = std::min<std::size_t>({size, s.chunk, s.fail_after - s.bytes.size()});
        s.bytes.append(static_cast<const char*>(data), n);
        return static_cast<std::int64_t>(n);
    }
    // Returns 0 at the end of bytes and -1 once pos reaches fail_after, so an end and an error are
    // told apart.
    static std::int64_t read(void* ctx, void* data, std::uint64_t size) {
        auto& s = *static_cast<FakeStream*>(ctx);
        if (s.pos >= s.fail_after) return -1;
        const std::size_t n =
            std::min<std::size_t>({size, s.chunk, s.bytes.size() - s.pos, s.fail_after - s.pos});
        std::memcpy(data, s.bytes.data() + s.pos, n);
        s.pos += n;
        return static_cast<std::int64_t>(n);
    }
    OutStream out() { return {this, &FakeStream::write}; }
    InStream in() { return {this, &FakeStream::read}; }
};

// Builds a frame: the length as 8 bytes least significant first, then the document; 300 gives
// bytes 0x2C, 0x01 and six zeros. The length is separate from doc so tests can make them disagree.
std::string framed(std::string_view doc, std::uint64_t length) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    return s + std::string(doc);
}

TEST(StateStream, WritesTheLengthThenTheDocumentThroughShortWrites) {
    // Chunk sizes below, across and above the 8-byte header force the writer and reader to loop
    // over partial transfers.
    for (std::size_t chunk : {1u, 3u, 7u, 1000u}) {
        FakeStream s;
        s.chunk = chunk;
        ASSERT_TRUE(write_state_stream(s.out(), std::string(300, 'x')));
        EXPECT_EQ(s.bytes, framed(std::string(300, 'x'), 300)) << chunk;
        FakeStream back{.bytes = s.bytes, .chunk = chunk};
        EXPECT_EQ(read_state_stream(back.in()), std::string(300, 'x'));
    }
    // Five bytes then one pass before the error, so the 8-byte header is never completed and the
    // write fails.
    FakeStream failing{.chunk = 5, .fail_after = 6};
    EXPECT_FALSE(write_state_stream(failing.out(), "{}"));
}

TEST(StateStream, ReadFailsOnShortOrBrokenStreams) {
    struct Case {
        std::string bytes;
        std::size_t fail_after;
        bool ok;
    };
    // In order: no header, a short header, a length past the data, the largest length, an error
    // one byte into the document, an empty document that is taken, and bytes past the stated
    // length, which are left unread.
    for (const Case& c :
         {Case{"", std::string::npos, false}, Case{std::string(5, '\0'), std::string::npos, false},
          Case{framed("{}", 3), std::string::npos, false},
          Case{framed("{}", ~std::uint64_t{0}), std::string::npos, false},
          Case{framed("{}", 2), 9, false}, Case{framed("", 0), std::string::npos, true},
          Case{framed("{}x", 2), std::string::npos, true}}) {
        FakeStream s{.bytes = c.bytes, .chunk = 2, .fail_after = c.fail_after};
        EXPECT_EQ(read_state_stream(s.in()).has_value(), c.ok) << c.bytes.size();
    }
}

TEST(SavedParams, ApplyInIdOrderSkippingUnknownIdsAndTypes) {
    FloatParam gain({.name = "Gain", .range = Range::linear(0, 10), .default_value = 1});
    BoolParam on("On", false);
    const ParamList list = {{"gain", &gain, ""}, {"on", &on, ""}};
    EXPECT_EQ(saved_params(list).at("gain").f32, 1.0f);
    // Gain differs from gain only in case and matches no id, and an F32 for the bool parameter is
    // refused, leaving it false.
    apply_saved_params({{"gain", {.type = SavedValue::Type::F32, .f32 = 20}},
                        {"Gain", {.type = SavedValue::Type::F32, .f32 = 3}},
                        {"on", {.type = SavedValue::Type::F32, .f32 = 1}}},
                       list);
    EXPECT_EQ(gain.value(), 10.0f);  // clamped into the range
    EXPECT_FALSE(on.value());
}

}  // namespace
}  // namespace fw
