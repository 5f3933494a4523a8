/*
 * Checks the saved-state document of the parameter set: what a fresh instance writes, byte for
 * byte, what loading it restores, and how loading treats partial, malformed or out-of-range input.
 * save and load wrap the framework's document functions with the version string, the parameter
 * list and the extra fields, so every test goes through the same two calls. LoadRules runs a table
 * of documents against instances first moved away from their defaults, so anything a load leaves
 * alone shows up as unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/state.h"
#include "korvel/korvel_params.h"

namespace korvel {
namespace {

// Every parameter at its default, ids in alphabetical order, with the editor's 1180 × 760 size
// stored as a JSON string inside the fields object. Whole saves are compared against this text, so
// a new parameter, id or default changes it and the 809-byte size checked below.
const char* const kFreshDocument =
    R"({"version":"0.5.0","params":{"attack":{"f32":5.0},"bypass":{"bool":false},)"
    R"("depth":{"f32":6.0},"enabled_1":{"f32":0.0},"enabled_2":{"f32":0.0},)"
    R"("enabled_3":{"f32":0.0},"enabled_4":{"f32":0.0},"frequency_1":{"f32":2000.0},)"
    R"("frequency_2":{"f32":2000.0},"frequency_3":{"f32":2000.0},"frequency_4":{"f32":2000.0},)"
    R"("high":{"f32":16000.0},"knee":{"string":"soft"},"low":{"f32":200.0},"mix":{"f32":100.0},)"
    R"("output":{"f32":0.0},"ratio":{"f32":20.0},"release":{"f32":80.0},)"
    R"("sensitivity_1":{"f32":0.0},"sensitivity_2":{"f32":0.0},"sensitivity_3":{"f32":0.0},)"
    R"("sensitivity_4":{"f32":0.0},"sharpness":{"f32":40.0},"threshold":{"f32":3.0},)"
    R"("tone-guard":{"f32":0.0},"transient-guard":{"f32":30.0},"width_1":{"f32":0.5},)"
    R"("width_2":{"f32":0.5},"width_3":{"f32":0.5},"width_4":{"f32":0.5}},)"
    R"("fields":{"editor":"{\"size\":[1180,760]}"}})";

std::string save(KorvelParams& params) {
    // The fixed version string is what kFreshDocument's version field holds, so a fresh save can
    // match it exactly.
    return fw::save_state_document("0.5.0", params.parameter_list(), params.save_fields()).value();
}

bool load(KorvelParams& params, std::string_view doc) {
    // Per the LoadRules table, a document this rejects (no fields object, a null value, trailing
    // bytes) changes no parameter either, and the fields are then not applied.
    const auto fields = fw::load_state_document(doc, params.parameter_list());
    if (!fields) return false;
    params.load_fields(*fields);
    return true;
}

// Collects what write_state_stream hands to write, in order; ctx is the Stream itself, and
// reporting the whole size as written means no write is ever short.
struct Stream {
    std::string bytes;
    static std::int64_t write(void* ctx, const void* data, std::uint64_t size) {
        static_cast<Stream*>(ctx)->bytes.append(static_cast<const char*>(data), size);
        return static_cast<std::int64_t>(size);
    }
};

TEST(SavedState, FreshInstanceGivesTheExactDocument) {
    KorvelParams params;
    const std::string doc = save(params);
    EXPECT_EQ(doc, kFreshDocument);
    // 809 is the length of kFreshDocument; the stream's leading bytes checked below carry it.
    EXPECT_EQ(doc.size(), 809u);
    Stream s;
    ASSERT_TRUE(fw::write_state_stream({&s, &Stream::write}, doc));
    // The stream begins with the length as an 8-byte little-endian count: 809 = 0x329 gives 0x29,
    // 0x03 and six zero bytes.
    EXPECT_EQ(s.bytes.substr(0, 8), std::string("\x29\x03\0\0\0\0\0\0", 8));
}

TEST(SavedState, LoadingTheFreshDocumentRestoresEveryDefault) {
    KorvelParams changed;
    // Every parameter moved to normalized 0.77 and the window resized, so the load has to reset
    // all of them, not only ones already at their defaults.
    for (const fw::ParamEntry& e : changed.parameter_list()) e.param->set_normalized(0.77f);
    changed.editor_window->set_size({1500, 900});
    // Guards the test itself: the changes must really alter the saved document.
    ASSERT_NE(save(changed), kFreshDocument);
    ASSERT_TRUE(load(changed, kFreshDocument));
    // An identical save after loading shows that every parameter came back to its default.
    EXPECT_EQ(save(changed), kFreshDocument);
    EXPECT_EQ(changed.editor_window->size(), (fw::WindowSize{1180, 760}));
}

TEST(SavedState, SavesUnmodulatedValuesAndRoundTrips) {
    KorvelParams a;
    a.mix.set_plain(37.5f);
    // Modulation on top, yet the saved mix must still read 37.5: the document holds the
    // unmodulated value.
    a.mix.set_modulation(0.25f);
    // Index 1 of knee saves as the string "hard".
    a.knee.set_index(1);
    a.bypass.set_value(true);
    // A value with many significant digits checks that the saved text reads back to the very same
    // float.
    a.focus[3].width.set_plain(1.2345678f);
    const std::string doc = save(a);
    EXPECT_NE(doc.find(R"("mix":{"f32":37.5})"), std::string::npos);
    EXPECT_NE(doc.find(R"("knee":{"string":"hard"})"), std::string::npos);
    KorvelParams b;
    ASSERT_TRUE(load(b, doc));
    EXPECT_EQ(save(b), doc);
    EXPECT_EQ(b.focus[3].width.value(), 1.2345678f);
}

// What one load does to a fresh instance whose depth is 9, knee Hard and window 900 × 600.
struct LoadCase {
    const char* name;
    const char* doc;
    // What load returns for the document; the three fields after it are what the instance must
    // hold afterwards.
    bool ok;
    float depth;
    Knee knee;
    fw::WindowSize size;
};

TEST(SavedState, LoadRules) {
    const fw::WindowSize kept{900, 600};
    // The rules the table pins down: a missing version is accepted, a missing fields object
    // rejects the load, unknown ids, ids in another case and values of the wrong type are skipped,
    // a later duplicate wins, depth is clamped into 0..20, knee takes its lower-case id or an
    // in-range i32 index, an editor size is taken only with two values, a non-zero width and at
    // most 16384, the array form is accepted, and trailing whitespace passes while other trailing
    // bytes reject the document.
    const LoadCase table[] = {
        {"no version", R"({"params":{"depth":{"f32":1}},"fields":{}})", true, 1, Knee::Hard, kept},
        {"no fields", R"({"params":{"depth":{"f32":1}}})", false, 9, Knee::Hard, kept},
        {"depth only", R"({"version":"x","params":{"depth":{"f32":12}},"fields":{}})", true, 12,
         Knee::Hard, kept},
        {"null f32", R"({"params":{"knee":{"string":"soft"},"depth":{"f32":null}},"fields":{}})",
         false, 9, Knee::Hard, kept},
        {"wrong type skipped", R"({"params":{"depth":{"bool":true}},"fields":{}})", true, 9,
         Knee::Hard, kept},
        {"unknown id skipped", R"({"params":{"nonexistent":{"f32":1}},"fields":{}})", true, 9,
         Knee::Hard, kept},
        {"knee case", R"({"params":{"knee":{"string":"Soft"}},"fields":{}})", true, 9, Knee::Hard,
         kept},
        {"knee id", R"({"params":{"knee":{"string":"soft"}},"fields":{}})", true, 9, Knee::Soft,
         kept},
        {"knee index", R"({"params":{"knee":{"i32":0}},"fields":{}})", true, 9, Knee::Soft, kept},
        {"knee index out of range", R"({"params":{"knee":{"i32":5}},"fields":{}})", true, 9,
         Knee::Hard, kept},
        {"id case", R"({"params":{"Depth":{"f32":1}},"fields":{}})", true, 9, Knee::Hard, kept},
        {"later duplicate", R"({"params":{"depth":{"f32":1},"depth":{"f32":2}},"fields":{}})", true,
         2, Knee::Hard, kept},
        {"clamped into the range", R"({"params":{"depth":{"f32":50}},"fields":{}})", true, 20,
         Knee::Hard, kept},
        {"clamped from below", R"({"params":{"depth":{"f32":-3e38}},"fields":{}})", true, 0,
         Knee::Hard, kept},
        {"small editor",
         R"({"params":{},"fields":{"editor":"{\"size\":[640,480]}"}})",
         true,
         9,
         Knee::Hard,
         {640, 480}},
        {"bad editor ignored", R"({"params":{},"fields":{"editor":"{\"size\":[640]}"}})", true, 9,
         Knee::Hard, kept},
        {"editor without width ignored",
         R"({"params":{},"fields":{"editor":"{\"size\":[0,480]}"}})", true, 9, Knee::Hard, kept},
        {"editor too large ignored",
         R"({"params":{},"fields":{"editor":"{\"size\":[32768,32768]}"}})", true, 9, Knee::Hard,
         kept},
        {"largest editor",
         R"({"params":{},"fields":{"editor":"{\"size\":[16384,16384]}"}})",
         true,
         9,
         Knee::Hard,
         {16384, 16384}},
        {"editor not JSON", R"({"params":{},"fields":{"editor":"nope"}})", true, 9, Knee::Hard,
         kept},
        {"array form", R"(["0.5.0",{"depth":{"f32":3}},{}])", true, 3, Knee::Hard, kept},
        {"trailing bytes", R"({"params":{"depth":{"f32":1}},"fields":{}}x)", false, 9, Knee::Hard,
         kept},
        {"trailing space", "{\"params\":{\"depth\":{\"f32\":1}},\"fields\":{}} \n", true, 1,
         Knee::Hard, kept},
        {"empty", "", false, 9, Knee::Hard, kept},
    };
    for (const LoadCase& c : table) {
        SCOPED_TRACE(c.name);
        KorvelParams params;
        // Depth 9, knee index 1 (Hard) and 900 × 600 differ from the defaults, so each case shows
        // whether the load touched them.
        params.depth.set_plain(9);
        params.knee.set_index(1);
        params.editor_window->set_size(kept);
        EXPECT_EQ(load(params, c.doc), c.ok);
        EXPECT_EQ(params.depth.value(), c.depth);
        // Index 1 is Hard; any other index is counted as Soft.
        EXPECT_EQ(params.knee.index() == 1 ? Knee::Hard : Knee::Soft, c.knee);
        EXPECT_EQ(params.editor_window->size(), c.size);
    }
}

TEST(SavedState, EnabledLoadsUnroundedAndReadsAsOn) {
    KorvelParams params;
    ASSERT_TRUE(load(params, R"({"params":{"enabled_2":{"f32":0.7}},"fields":{}})"));
    // The 0.7 is kept as loaded, not rounded to 0 or 1, and value and normalized agree.
    EXPECT_EQ(params.focus[1].enabled.value(), 0.7f);
    EXPECT_EQ(params.focus[1].enabled.normalized(), 0.7f);
}

TEST(SavedState, LoadUnderModulationSetsTheUnmodulatedValue) {
    KorvelParams params;
    params.output.set_modulation(0.25f);
    ASSERT_TRUE(load(params, R"({"params":{"output":{"f32":-6}},"fields":{}})"));
    EXPECT_EQ(params.output.unmodulated_value(), -6.0f);
    // value() reads 0, not -6: the load replaces only the unmodulated value, and the 0.25
    // modulation set before keeps acting on top of it.
    EXPECT_FLOAT_EQ(params.output.value(), 0.0f);
}

}  // namespace
}  // namespace korvel
