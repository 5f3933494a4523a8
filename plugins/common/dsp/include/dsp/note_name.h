#pragma once

#include <cstdint>
#include <string>

namespace dsp {

// Pitch class and octave of a MIDI note, middle C (60) being "C4": 0 is "C-1", 127 "G9".
std::string note_name(std::uint8_t note);

}  // namespace dsp
