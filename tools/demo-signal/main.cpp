/*
 * Command-line tool that either writes the demonstration signal to a WAV file or measures how many
 * dB a processed copy fell at each resonance frequency. main picks the verb by argument count and
 * name; generate saves the signal and prints its format, and compare loads both files and prints
 * one level line per resonance.
 */
#include <cstdio>
#include <cstring>

#include "demo_signal.h"
#include "dsp/wav_format.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: korvel-demo-signal generate OUT.wav\n"
                 "       korvel-demo-signal compare IN.wav PROCESSED.wav\n");
    // Exit code 2 marks wrong usage, apart from the 1 returned for file errors.
    return 2;
}

int generate(const char* path) {
    if (auto saved = dsp::save_wav(path, demo::make_demo_signal()); !saved) {
        std::fprintf(stderr, "korvel-demo-signal: %s: %s\n", path, saved.error());
        return 1;
    }
    std::printf("wrote %s: %.1f s, %u Hz, %u channels, resonances at %.0f and %.0f Hz\n", path,
                demo::DEMO_SECONDS, demo::DEMO_RATE, demo::DEMO_CHANNELS, demo::RESONANCE_HZ[0],
                demo::RESONANCE_HZ[1]);
    return 0;
}

int compare(const char* in_path, const char* out_path) {
    auto in = dsp::load_wav_file(in_path);
    auto out = dsp::load_wav_file(out_path);
    // The file whose load failed is named with its error; when both failed, the input's error is
    // the one printed, since a false `in` selects in_path and in.error().
    if (!in || !out) {
        std::fprintf(stderr, "korvel-demo-signal: %s: %s\n", in ? out_path : in_path,
                     in ? out.error() : in.error());
        return 1;
    }
    // The first second lets the suppressor's detection settle.
    constexpr double skip = 1.0;
    for (double hz : demo::RESONANCE_HZ) {
        const double before = demo::level_db_at(in.value().data, hz, skip);
        const double after = demo::level_db_at(out.value().data, hz, skip);
        // The fall is before minus after, so a quieter processed copy gives a positive number:
        // -20.0 dB -> -32.5 dB prints fell 12.5 dB.
        std::printf("resonance at %.0f Hz: %.1f dB -> %.1f dB, fell %.1f dB\n", hz, before, after,
                    before - after);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "generate") == 0) return generate(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
    return usage();
}
