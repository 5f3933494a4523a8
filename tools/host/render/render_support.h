#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/result.h"

// The parts of `korvel-host render` that need no plug-in: its arguments, level measurement,
// the latency alignment of planar audio and the summary line.
namespace render {

struct ParamSetting {
    std::string id;    // the parameter's text id, such as "frequency_1"
    std::string text;  // its value in the parameter's own units, such as "3000" or "4:1"
};

struct RenderArgs {
    std::string plugin, input, output;
    std::vector<ParamSetting> settings;  // in the order given
    std::uint32_t block = 512;
};

inline constexpr std::uint32_t MAX_BLOCK = 1u << 20;

// The arguments after "render": PLUGIN IN.wav OUT.wav [--set ID=VALUE]... [--block N].
dsp::Result<RenderArgs> parse_render_args(std::span<const char* const> args);

// The numeric id a host sees for a text id: bytes hashed as h = h * 31 + byte from 0, with
// 32-bit wrap, then the top bit cleared.
constexpr std::uint32_t param_id_of(std::string_view text_id) {
    std::uint32_t h = 0;
    for (char c : text_id) h = h * 31 + static_cast<std::uint8_t>(c);
    return h & 0x7FFFFFFFu;
}

struct Levels {
    double peak_db;  // -inf for silence
    double rms_db;
};
Levels measure_levels(std::span<const float> samples);

// Interleaved frames to one vector per channel, followed by pad_frames of silence.
std::vector<std::vector<float>> to_planar(std::span<const float> interleaved, std::size_t channels,
                                          std::size_t pad_frames);
// Frames skip to skip + frames of planar audio, interleaved.
std::vector<float> to_interleaved(const std::vector<std::vector<float>>& planar, std::size_t skip,
                                  std::size_t frames);

struct RenderSummary {
    std::size_t frames;
    std::uint32_t rate;
    std::uint32_t channels;
    std::uint32_t latency;
    Levels input, output;
};
std::string summary_line(const RenderSummary& s);

}  // namespace render
