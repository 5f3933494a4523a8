/*
 * Holds the render command's plug-in-free helpers: parsing its arguments, measuring peak and RMS
 * in dB, converting between interleaved and planar samples, and formatting the summary. The
 * functions share no state. to_planar's padding and to_interleaved's skip let a caller lengthen
 * the input, then drop a leading span of output for latency alignment.
 */
#include "render_support.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace render {
namespace {

std::string db_text(double db) {
    // Silence measures -inf, which gets a fixed text.
    if (std::isinf(db) && db < 0) return "-inf dBFS";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dBFS", db);
    return buf;
}

}  // namespace

dsp::Result<RenderArgs> parse_render_args(std::span<const char* const> args) {
    RenderArgs out;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Both options take the next argument as their value, and ++i below steps over it.
        if (arg == "--set" || arg == "--block") {
            if (i + 1 == args.size()) return dsp::Error{"an option lacks its value"};
            const std::string_view value = args[++i];
            if (arg == "--block") {
                std::uint32_t n = 0;
                const auto [end, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), n);
                // The whole value must parse, so "512k" fails on the end check; 0 and counts above
                // MAX_BLOCK also fail.
                if (ec != std::errc{} || end != value.data() + value.size() || n == 0 ||
                    n > MAX_BLOCK) {
                    return dsp::Error{"--block takes a frame count from 1 to 1048576"};
                }
                out.block = n;
            } else {
                const std::size_t eq = value.find('=');
                // The split is at the first '=', so "a=4:1=x" gives id "a" and text "4:1=x"; an
                // empty id fails, but an empty value is kept.
                if (eq == std::string_view::npos || eq == 0) {
                    return dsp::Error{"--set takes ID=VALUE"};
                }
                out.settings.push_back(
                    {std::string(value.substr(0, eq)), std::string(value.substr(eq + 1))});
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return dsp::Error{"unknown option"};
        } else {
            positional.emplace_back(arg);
        }
    }
    // Options and positionals may come in any order, but exactly three positionals are needed.
    if (positional.size() != 3) return dsp::Error{"expected PLUGIN IN.wav OUT.wav"};
    out.plugin = positional[0];
    out.input = positional[1];
    out.output = positional[2];
    return out;
}

Levels measure_levels(std::span<const float> samples) {
    double peak = 0.0, sum = 0.0;
    for (float x : samples) {
        const double a = std::fabs(static_cast<double>(x));
        peak = std::fmax(peak, a);
        sum += a * a;
    }
    // Empty input gives a mean of 0, so both levels come out as -inf.
    const double mean = samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
    // Peak 0.5 gives 20·log10(0.5) ≈ -6.0 dB; RMS applies 10·log10 to the mean square, which
    // equals 20·log10 of its root.
    return {20.0 * std::log10(peak), 10.0 * std::log10(mean)};
}

std::vector<std::vector<float>> to_planar(std::span<const float> interleaved, std::size_t channels,
                                          std::size_t pad_frames) {
    // A trailing partial frame is dropped: 7 samples over 2 channels give 3 frames.
    const std::size_t frames = channels ? interleaved.size() / channels : 0;
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames + pad_frames, 0.0f));
    for (std::size_t n = 0; n < frames; ++n) {
        for (std::size_t c = 0; c < channels; ++c) out[c][n] = interleaved[n * channels + c];
    }
    return out;
}

std::vector<float> to_interleaved(const std::vector<std::vector<float>>& planar, std::size_t skip,
                                  std::size_t frames) {
    const std::size_t channels = planar.size();
    std::vector<float> out(frames * channels);
    for (std::size_t c = 0; c < channels; ++c) {
        // The caller must keep skip + frames within every channel's length, because nothing here
        // checks it.
        for (std::size_t n = 0; n < frames; ++n) out[n * channels + c] = planar[c][skip + n];
    }
    return out;
}

std::string summary_line(const RenderSummary& s) {
    char head[160];
    std::snprintf(head, sizeof head, "%zu frames, %u Hz, %u channel%s, latency %u samples",
                  s.frames, s.rate, s.channels, s.channels == 1 ? "" : "s", s.latency);
    return std::string(head) + "; input peak " + db_text(s.input.peak_db) + ", RMS " +
           db_text(s.input.rms_db) + "; output peak " + db_text(s.output.peak_db) + ", RMS " +
           db_text(s.output.rms_db);
}

}  // namespace render
