/*
 * Names a MIDI note as pitch class plus octave, with 60 as C4 and 0 as C-1; for example, 69 gives
 * A4.
 */
#include "dsp/note_name.h"

namespace dsp {

std::string note_name(std::uint8_t note) {
    static constexpr const char* CLASSES[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(CLASSES[note % 12]) + std::to_string(note / 12 - 1);
}

}  // namespace dsp
