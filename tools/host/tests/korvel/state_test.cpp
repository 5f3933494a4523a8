/*
 * Checks how a Korvel plugin instance saves and loads its state: a stream made of an 8-byte
 * little-endian length followed by a JSON document holding a version, each parameter's plain value
 * tagged by its type, and string fields such as the editor's window size. Helpers frame documents
 * as streams, read back every parameter's normalised value, and set random values through one
 * processed block of automation. The tests compare a fresh save with a fixed document and with the
 * host program's state command. They also round-trip state between instances at several chunk
 * sizes, and check that malformed or oversized streams are refused with nothing changed. Loading
 * must reset an active engine, clamp out-of-range values and ignore unusable window sizes.
 */
#include <cstdio>
#include <random>

#include "korvel_fixture.h"
#include "support/platform.h"

namespace korvel_test {
namespace {

// The exact document a fresh instance must save: parameters in alphabetical key order with their
// default plain values, each wrapped in an object naming its type (f32, bool or string), and the
// editor field stored as an escaped JSON string inside the document.
const char FRESH_DOCUMENT[] =
    R"({"version":"0.5.0","params":{"attack":{"f32":5.0},"bypass":{"bool":false},"depth":{"f32":6.0},)"
    R"("enabled_1":{"f32":0.0},"enabled_2":{"f32":0.0},"enabled_3":{"f32":0.0},"enabled_4":{"f32":0.0},)"
    R"("frequency_1":{"f32":2000.0},"frequency_2":{"f32":2000.0},"frequency_3":{"f32":2000.0},)"
    R"("frequency_4":{"f32":2000.0},"high":{"f32":16000.0},"knee":{"string":"soft"},"low":{"f32":200.0},)"
    R"("mix":{"f32":100.0},"output":{"f32":0.0},"ratio":{"f32":20.0},"release":{"f32":80.0},)"
    R"("sensitivity_1":{"f32":0.0},"sensitivity_2":{"f32":0.0},"sensitivity_3":{"f32":0.0},)"
    R"("sensitivity_4":{"f32":0.0},"sharpness":{"f32":40.0},"threshold":{"f32":3.0},)"
    R"("tone-guard":{"f32":0.0},"transient-guard":{"f32":30.0},"width_1":{"f32":0.5},)"
    R"("width_2":{"f32":0.5},"width_3":{"f32":0.5},"width_4":{"f32":0.5}},)"
    R"("fields":{"editor":"{\"size\":[1180,760]}"}})";

// Frames a document as a state stream: the length as 8 bytes, least significant first, then the
// text unchanged; 809 bytes give 0x29 0x03 followed by six zeros, as the first test checks.
std::vector<uint8_t> with_length(const std::string& document) {
    std::vector<uint8_t> bytes;
    bytes.reserve(8 + document.size());
    const uint64_t n = document.size();
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    for (char c : document) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// Reads each parameter's current value in param_infos order; a parameter with no value reads as
// -1, so it still shows up as a mismatch when two lists are compared.
std::vector<double> values_of(const Instance& instance) {
    std::vector<double> values;
    for (const clap_param_info_t& info : instance.param_infos()) {
        values.push_back(instance.param_value(info.id).value_or(-1));
    }
    return values;
}

// Random settings reached through process, the way a host's automation sets them.
void randomise(Instance& instance, uint32_t seed) {
    // A fixed seed gives the same settings on every run, so a failure can be repeated.
    std::minstd_rand random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    ProcessOptions options;
    options.block_size = 64;
    for (const clap_param_info_t& info : instance.param_infos()) {
        double value = unit(random);
        // Stepped parameters only take whole values, so the draw in [0, 1) is rounded to 0 or 1.
        if (info.flags & CLAP_PARAM_IS_STEPPED) value = std::round(value);
        // Every event sits at frame 0 of the single 64-frame block, so all values change before
        // any audio is processed.
        options.automation.push_back({0, info.id, value});
    }
    auto out = korvel_host::process_signal(instance, test_signal(2, 64, 48000), options);
    ASSERT_TRUE(out.ok()) << out.error();
}

TEST_F(Korvel, FreshInstanceSavesTheDefaultDocument) {
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    auto saved = instance->save_state();
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Guards the constant itself: 809 is 0x329, which is where the expected length bytes 0x29 0x03
    // below come from.
    ASSERT_EQ(sizeof FRESH_DOCUMENT - 1, 809u);
    const std::vector<uint8_t> want = with_length(FRESH_DOCUMENT);
    EXPECT_EQ(std::string(saved.value().begin(), saved.value().end()),
              std::string(want.begin(), want.end()));
    EXPECT_EQ(std::vector<uint8_t>(want.begin(), want.begin() + 8),
              (std::vector<uint8_t>{0x29, 0x03, 0, 0, 0, 0, 0, 0}));

    // The program's state command writes the same bytes.
    const auto [status, out] = host_test::run_program(KORVEL_HOST_PATH, {"state", KORVEL_PATH}, "",
                                                      host_test::Output::binary);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string(want.begin(), want.end()));
}

TEST_F(Korvel, StateRoundTripsBetweenInstances) {
    auto source = make_active(48000, 64);
    ASSERT_NE(source, nullptr);
    randomise(*source, 99);
    auto saved = source->save_state();
    ASSERT_TRUE(saved.ok());
    // Each pass loads and saves with the given chunk size, from single bytes through 7 and 13 to
    // SIZE_MAX, and each must reproduce the source's values and its exact bytes.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{13}, SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        auto target = make();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->load_state(saved.value(), chunk));
        EXPECT_EQ(values_of(*target), values_of(*source));
        auto again = target->save_state(chunk);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), saved.value());
        // A successful load tells the host to read the values again.
        EXPECT_TRUE(target->host().calls().params_rescan_flags.load() & CLAP_PARAM_RESCAN_VALUES);
        expect_settled_main_thread(*target);
        expect_clean_host(*target);
    }
    expect_clean_host(*source);
}

TEST_F(Korvel, RefusesBrokenStreamsAndChangesNothing) {
    auto instance = make_active(48000, 64);
    ASSERT_NE(instance, nullptr);
    randomise(*instance, 5);
    const std::vector<uint8_t> before = instance->save_state().value();

    // Cases: an empty stream, a length prefix cut to 2 of its 8 bytes, a document one byte short
    // of its stated length, one with no fields, one with a null value and no version, a valid
    // document with trailing text, and three random 1 MiB blobs.
    std::vector<std::vector<uint8_t>> broken = {{}, {0x29, 0x03}};
    std::vector<uint8_t> truncated = with_length(FRESH_DOCUMENT);
    truncated.pop_back();
    broken.push_back(truncated);
    broken.push_back(with_length(R"({"version":"0.5.0","params":{}})"));
    broken.push_back(with_length(R"({"params":{"depth":{"f32":null}},"fields":{}})"));
    broken.push_back(with_length(std::string(FRESH_DOCUMENT) + " x"));
    std::minstd_rand random(3);
    for (int blob = 0; blob < 3; ++blob) {
        std::vector<uint8_t> bytes(1 << 20);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        broken.push_back(bytes);
    }
    for (size_t i = 0; i < broken.size(); ++i) {
        EXPECT_FALSE(instance->load_state(broken[i])) << i;
        // A refused load must leave the state exactly as the randomised settings saved it.
        EXPECT_EQ(instance->save_state().value(), before) << i;
    }
    expect_clean_host(*instance);
}

TEST_F(Korvel, LoadReinitialisesAnActiveInstance) {
    const Signal warm_up = test_signal(2, 30000, 48000, 11);
    const Signal probe = test_signal(2, 20000, 48000, 12);
    ProcessOptions options;
    options.block_size = 512;

    auto fresh = make_active(48000, 512);
    ASSERT_NE(fresh, nullptr);
    const std::vector<uint8_t> defaults = fresh->save_state().value();
    // Reference output from an instance that has only ever held the defaults.
    const Signal want = run(*fresh, probe, options);

    auto used = make_active(48000, 512);
    ASSERT_NE(used, nullptr);
    randomise(*used, 8);
    // Runs audio through the randomised instance so its engine holds history that the load has to
    // clear.
    run(*used, warm_up, options);
    ASSERT_TRUE(used->load_state(defaults));
    // Engine rebuilt and reset with the loaded values: it now behaves as a fresh one.
    EXPECT_EQ(run(*used, probe, options).channels, want.channels);
    EXPECT_EQ(used->latency(), 2048u);
    expect_settled_main_thread(*used);
    expect_clean_host(*used);

    // A value beyond the range loads as the range's end, so the instance keeps working.
    const std::string beyond = R"({"params":{"depth":{"f32":99.0}},"fields":{}})";
    EXPECT_TRUE(used->load_state(with_length(beyond)));
    EXPECT_EQ(used->param_value(param_id("depth")), 1.0);
    run(*used, probe, options);

    auto never_active = make();
    ASSERT_NE(never_active, nullptr);
    // An instance that was never activated still accepts a load; 12 reads as 0.6, on the same
    // linear scale as the 1 → 0.05 and 2 → 0.1 checked further down.
    EXPECT_TRUE(
        never_active->load_state(with_length(R"({"params":{"depth":{"f32":12}},"fields":{}})")));
    EXPECT_NEAR(*never_active->param_value(param_id("depth")), 0.6, 1e-6);
}

}  // namespace
}  // namespace korvel_test

namespace korvel_test {
namespace {

// The window size a saved state holds.
std::string saved_editor_size(const Instance& instance) {
    const auto saved = instance.save_state();
    if (!saved.ok()) return "none";
    const std::string text(saved.value().begin(), saved.value().end());
    // Takes the first bracket after the editor key, so only the size array inside the escaped
    // field is returned; if either search fails the position is npos and the result is none.
    const size_t at = text.find("[", text.find("\"editor\""));
    return at == std::string::npos ? "none" : text.substr(at, text.find(']', at) - at + 1);
}

// Builds a document with no version member; such loads are accepted, so the reader does not
// require a version.
std::string state_with(const std::string& params, const std::string& fields) {
    return R"({"params":{)" + params + R"(},"fields":{)" + fields + "}}";
}

// Produces the editor field with its value as an escaped JSON string, the form the saved document
// uses.
std::string editor_field(const char* size) {
    return std::string(R"("editor":"{\"size\":)") + size + R"(}")";
}

TEST_F(Korvel, LoadedValuesBeyondTheirRangeAreClampedAndTheInstanceActivates) {
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        auto instance = active ? make_active(48000, 64) : make();
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->load_state(with_length(
            state_with(R"("mix":{"f32":150},"threshold":{"f32":-4},"width_3":{"f32":0.7})", ""))));
        EXPECT_EQ(instance->param_value(param_id("mix")), 1.0);
        EXPECT_EQ(instance->param_value(param_id("threshold")), 0.0);
        // 0.7 normalises as (0.7 - 0.05) / 1.95 = 0.65 / 1.95 ≈ 0.3333, yet the saved text must
        // still show 0.7 exactly.
        EXPECT_NEAR(*instance->param_value(param_id("width_3")), (0.7 - 0.05) / 1.95, 1e-7);
        const auto saved = instance->save_state();
        ASSERT_TRUE(saved.ok());
        const std::string text(saved.value().begin(), saved.value().end());
        // The saved plain values show the clamping too: mix 150 is written as 100.0 and threshold
        // -4 as 0.0.
        EXPECT_NE(text.find(R"("mix":{"f32":100.0})"), std::string::npos);
        EXPECT_NE(text.find(R"("threshold":{"f32":0.0})"), std::string::npos);
        EXPECT_NE(text.find(R"("width_3":{"f32":0.7})"), std::string::npos);  // bit for bit
        // The inactive instance is activated only after the load, so the clamped values must be
        // usable when its engine is built.
        if (!active) {
            EXPECT_TRUE(instance->activate(48000, 1, 64));
        }
        ProcessOptions options;
        options.block_size = 64;
        run(*instance, test_signal(2, 4096, 48000), options);
        expect_clean_host(*instance);
    }
}

TEST_F(Korvel, UnusableWindowSizesAreIgnoredAndOversizedStreamsRefused) {
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        auto instance = active ? make_active(48000, 64) : make();
        ASSERT_NE(instance, nullptr);
        // Each size has a zero or a dimension above 16384; the load still succeeds, but the saved
        // size stays at the default 1180 by 760.
        for (const char* size : {"[0,480]", "[640,0]", "[16385,760]", "[1180,16385]",
                                 "[32768,32768]", "[4294967295,4294967295]"}) {
            EXPECT_TRUE(instance->load_state(with_length(state_with("", editor_field(size)))));
            EXPECT_EQ(saved_editor_size(*instance), "[1180,760]") << size;
        }
        // 640 by 480 and the 16384 limit itself are kept and saved as given.
        ASSERT_TRUE(instance->load_state(with_length(state_with("", editor_field("[640,480]")))));
        EXPECT_EQ(saved_editor_size(*instance), "[640,480]");
        ASSERT_TRUE(
            instance->load_state(with_length(state_with("", editor_field("[16384,16384]")))));
        EXPECT_EQ(saved_editor_size(*instance), "[16384,16384]");

        // A document may be 1 MiB long, not a byte longer; a refusal changes nothing.
        const std::vector<uint8_t> before = instance->save_state().value();
        const std::string small = state_with(R"("depth":{"f32":1})", "");
        // Pads the document with spaces to exactly 1 << 20 = 1048576 bytes; one more space gets it
        // refused.
        const std::string mebibyte = small + std::string((1 << 20) - small.size(), ' ');
        EXPECT_FALSE(instance->load_state(with_length(mebibyte + " ")));
        EXPECT_EQ(instance->save_state().value(), before);
        // A mebibyte of empty arrays in a member the reader skips is a valid state.
        std::string arrays = R"({"params":{"depth":{"f32":2}},"fields":{},"x":[)";
        while (arrays.size() + 3 + 4 <= (1 << 20)) arrays += "[],";
        arrays += "[]]}";
        EXPECT_TRUE(instance->load_state(with_length(arrays)));
        // depth 2 reads as 0.1, so the unknown member was skipped and params still applied.
        EXPECT_EQ(instance->param_value(param_id("depth")), 0.1);
        // The padded document at exactly the limit is accepted; depth 1 reads as 0.05.
        EXPECT_TRUE(instance->load_state(with_length(mebibyte)));
        EXPECT_EQ(instance->param_value(param_id("depth")), 0.05);
        expect_clean_host(*instance);
    }
}

}  // namespace
}  // namespace korvel_test
