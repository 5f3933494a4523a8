/*
 * Tests the edit command's plug-in-free helpers: argument parsing over tables of accepted and
 * refused argument lists, text-id recovery from states built by state_of with a true or skewed
 * length prefix, and the printed form of parameter events.
 */
#include "edit_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clap_abi/events.h"

namespace {

using edit::parse_edit_args;

// --input may come before or after the positionals. SECONDS defaults to 10, and the bound 10000000
// itself is accepted.
TEST(EditArgs, TakesThePluginSecondsAndInputInAnyOrder) {
    struct Case {
        std::vector<const char*> args;
        double seconds;
        const char* input;
    } cases[] = {
        {{"k.clap"}, 10.0, ""},
        {{"k.clap", "2.5"}, 2.5, ""},
        {{"k.clap", "10000000"}, 1e7, ""},
        {{"k.clap", "--input", "in.wav"}, 10.0, "in.wav"},
        {{"--input", "in.wav", "k.clap", "0.2"}, 0.2, "in.wav"},
        {{"k.clap", "--input", "in.wav", "30"}, 30.0, "in.wav"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_edit_args(c.args);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed.value().plugin, "k.clap");
        EXPECT_EQ(parsed.value().seconds, c.seconds);
        EXPECT_EQ(parsed.value().input, c.input);
        EXPECT_FALSE(parsed.value().help);
    }
    const char* help[] = {"--help"};
    EXPECT_TRUE(parse_edit_args(help).value().help);
}

// "-2" fails as an unknown option before SECONDS is ever read, and --input with no plugin leaves
// no positional, which gives the PLUGIN message.
TEST(EditArgs, RefusesMalformedArguments) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{}, "expected PLUGIN [SECONDS]"},
        {{"k.clap", "2", "3"}, "expected PLUGIN [SECONDS]"},
        {{"--input", "in.wav"}, "expected PLUGIN [SECONDS]"},
        {{"k.clap", "--input"}, "--input lacks its file"},
        {{"k.clap", "soon"}, "SECONDS takes a positive number up to 10000000"},
        {{"k.clap", "2s"}, "SECONDS takes a positive number up to 10000000"},
        {{"k.clap", "0"}, "SECONDS takes a positive number up to 10000000"},
        {{"k.clap", "inf"}, "SECONDS takes a positive number up to 10000000"},
        {{"k.clap", "nan"}, "SECONDS takes a positive number up to 10000000"},
        {{"k.clap", "10000001"}, "SECONDS takes a positive number up to 10000000"},
        {{"k.clap", "1e300"}, "SECONDS takes a positive number up to 10000000"},
        {{"k.clap", "-2"}, "unknown option"},
        {{"k.clap", "--loop"}, "unknown option"},
        {{"k.clap", "--help"}, "--help takes no other argument"},
    };
    for (const Case& c : cases) {
        // error() is compared as a C string, so the exact wording of each message is part of what
        // is tested.
        EXPECT_STREQ(parse_edit_args(c.args).error(), c.error) << c.error;
    }
}

// A state as Korvel writes it: the document's length in eight little-endian bytes, then the
// document.
std::vector<std::uint8_t> state_of(const std::string& document, int length_offset = 0) {
    std::vector<std::uint8_t> bytes;
    // length_offset skews the prefix away from the true size. Going through int64_t lets a
    // negative offset subtract, so state_of(good, -1) carries one less than the document's size.
    const auto length =
        static_cast<std::uint64_t>(static_cast<int64_t>(document.size()) + length_offset);
    // Byte i holds bits 8i to 8i+7, the little-endian order that text_ids_from_state reads back.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    bytes.insert(bytes.end(), document.begin(), document.end());
    return bytes;
}

TEST(TextIds, ComeFromTheParameterKeysOfAKorvelState) {
    // Only the keys of "params" count: "version" and "fields" add nothing, and keys with hyphens
    // and underscores keep their text unchanged.
    const auto ids = edit::text_ids_from_state(
        state_of(R"({"version":"0.5.0","params":{"depth":{"f32":6.0},"tone-guard":{"f32":0.0},)"
                 R"("frequency_1":{"f32":2000.0}},"fields":{"editor":"{}"}})"));
    // The numbers a host sees for these ids, as `korvel-host info` lists them for Korvel.
    const std::unordered_map<std::uint32_t, std::string> want = {
        {95472323u, "depth"}, {1328955018u, "tone-guard"}, {1426565646u, "frequency_1"}};
    EXPECT_EQ(ids, want);
}

TEST(TextIds, AreNoneForAnyOtherState) {
    const std::string good = R"({"params":{"depth":{"f32":6.0}}})";
    ASSERT_EQ(edit::text_ids_from_state(state_of(good)).size(), 1u);
    // The empty state and three bytes are shorter than the header. Next come prefixes one too long
    // and one too short, truncated JSON, params as an array, no params key, and a top-level array.
    // Sixteen zero bytes give a zero prefix that does not match the eight bytes after it.
    const std::vector<std::vector<std::uint8_t>> states = {
        {},
        {1, 2, 3},
        state_of(good, 1),
        state_of(good, -1),
        state_of(R"({"params":{"depth":)"),
        state_of(R"({"params":["depth"]})"),
        state_of(R"({"values":{"depth":1}})"),
        state_of(R"(["params"])"),
        std::vector<std::uint8_t>(16, 0),
    };
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_TRUE(edit::text_ids_from_state(states[i]).empty()) << i;
    }
}

TEST(EventLine, NamesTheKindTheIdAndTheValueText) {
    // The value text is appended verbatim, and the id is printed as given, so a numeric string
    // passes through too.
    EXPECT_EQ(edit::event_line(CLAP_EVENT_PARAM_GESTURE_BEGIN, "depth", ""), "gesture begin depth");
    EXPECT_EQ(edit::event_line(CLAP_EVENT_PARAM_VALUE, "depth", "6.556 dB"),
              "value depth 6.556 dB");
    EXPECT_EQ(edit::event_line(CLAP_EVENT_PARAM_GESTURE_END, "95472323", ""),
              "gesture end 95472323");
    // Other event types, parameter modulation included, print nothing.
    EXPECT_EQ(edit::event_line(CLAP_EVENT_PARAM_MOD, "depth", ""), "");
    EXPECT_EQ(edit::event_line(CLAP_EVENT_NOTE_ON, "depth", ""), "");
}

}  // namespace
