#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dsp/result.h"

// The parts of `korvel-host edit` that need no plug-in: its arguments, the names it gives
// parameters and the lines it prints for the plug-in's parameter events.
namespace edit {

struct EditArgs {
    std::string plugin;
    double seconds = 10.0;
    std::string input;  // a WAV file to loop; empty for the demonstration signal
    bool help = false;
};

// About four months: far beyond any use, and well inside the main loop's clock.
inline constexpr double MAX_SECONDS = 1e7;

// The arguments after "edit": PLUGIN [SECONDS] [--input FILE], or --help alone.
dsp::Result<EditArgs> parse_edit_args(std::span<const char* const> args);

// Text ids by the numeric id a host sees, from a saved state of 8 bytes of length and a JSON
// document whose "params" object is keyed by text id, as Korvel saves it; empty for any other
// state.
std::unordered_map<std::uint32_t, std::string> text_ids_from_state(
    std::span<const std::uint8_t> state);

// One line for a parameter event the plug-in sent: "gesture begin ID", "value ID TEXT" or
// "gesture end ID"; empty for other event types.
std::string event_line(std::uint16_t type, std::string_view id, std::string_view value_text);

}  // namespace edit
