/*
 * Turns the edit command's arguments into EditArgs, maps a saved state's parameter keys to numeric
 * ids, and formats one line per parameter event. Each function depends only on its inputs. A parse
 * failure comes back as a dsp::Error carrying the message to show the user.
 */
#include "edit_support.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "clap_abi/events.h"
#include "render_support.h"

namespace edit {

dsp::Result<EditArgs> parse_edit_args(std::span<const char* const> args) {
    EditArgs out;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // --help must stand alone, so {"k.clap", "--help"} is an error rather than a request
            // for help.
            if (args.size() != 1) return dsp::Error{"--help takes no other argument"};
            out.help = true;
            return out;
        }
        if (arg == "--input") {
            if (i + 1 == args.size()) return dsp::Error{"--input lacks its file"};
            out.input = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return dsp::Error{"unknown option"};
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        return dsp::Error{"expected PLUGIN [SECONDS]"};
    }
    out.plugin = positional[0];
    if (positional.size() == 2) {
        const char* text = positional[1].c_str();
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // strtod must consume the whole text and the value must lie in (0, MAX_SECONDS]. The
        // negated comparison also refuses nan, and inf fails the upper bound. For "2s", end stops
        // at 's', so the text is refused.
        if (end == text || *end != '\0' || !(seconds > 0 && seconds <= MAX_SECONDS)) {
            return dsp::Error{"SECONDS takes a positive number up to 10000000"};
        }
        out.seconds = seconds;
    }
    return out;
}

std::unordered_map<std::uint32_t, std::string> text_ids_from_state(
    std::span<const std::uint8_t> state) {
    std::unordered_map<std::uint32_t, std::string> out;
    if (state.size() < 8) return out;
    std::uint64_t length = 0;
    // Reads the length little-endian, with byte 0 lowest. It must equal exactly the bytes after
    // the 8-byte header, so a 30-byte document needs a 38-byte state.
    for (int i = 0; i < 8; ++i) length |= std::uint64_t{state[i]} << (8 * i);
    if (length != state.size() - 8) return out;
    const auto document =
        nlohmann::json::parse(state.begin() + 8, state.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return out;
    const auto params = document.find("params");
    if (params == document.end() || !params->is_object()) return out;
    for (const auto& [id, value] : params->items()) out.emplace(render::param_id_of(id), id);
    return out;
}

std::string event_line(std::uint16_t type, std::string_view id, std::string_view value_text) {
    switch (type) {
        case CLAP_EVENT_PARAM_GESTURE_BEGIN:
            return "gesture begin " + std::string(id);
        case CLAP_EVENT_PARAM_VALUE:
            return "value " + std::string(id) + " " + std::string(value_text);
        case CLAP_EVENT_PARAM_GESTURE_END:
            return "gesture end " + std::string(id);
        default:
            return {};
    }
}

}  // namespace edit
