/*
 * Runs a WAV file offline through a plug-in and writes the output time-aligned, in the input's own
 * sample format. First the file is loaded, the channels selected and the --set values flushed
 * while the instance is inactive. The instance is then activated at the file's rate with the
 * requested block size, and the signal is processed in jobs on the audio thread. The instance is
 * deactivated before the output is written, and one summary line with input and output levels goes
 * to standard output.
 */
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "clap_host/events.h"
#include "clap_host/process_block.h"
#include "commands.h"
#include "dsp/wav_format.h"
#include "platform.h"
#include "render_support.h"
#include "session.h"

namespace {

constexpr const char* USAGE =
    "usage: korvel-host render PLUGIN IN.wav OUT.wav [--set ID=VALUE]... [--block N]\n";

// Exit code of a file the plug-in cannot take (rate or channel count); nothing is written.
constexpr int REFUSED = 2;

// Sends every --set as a value event through a flush while inactive, so activation already
// sees the values.
bool apply_settings(korvel_host::Instance& instance,
                    const std::vector<render::ParamSetting>& settings) {
    const std::vector<clap_param_info_t> infos = instance.param_infos();
    korvel_host::InputEvents events;
    for (const render::ParamSetting& s : settings) {
        // An id that no parameter has is refused before its text is read.
        const clap_id id = render::param_id_of(s.id);
        const bool known =
            std::any_of(infos.begin(), infos.end(),
                        [&](const clap_param_info_t& info) { return info.id == id; });
        if (!known) {
            std::fprintf(stderr, "korvel-host render: unknown parameter id \"%s\"\n", s.id.c_str());
            return false;
        }
        // The plug-in itself converts the text to a value; a text it cannot read stops the
        // command.
        const std::optional<double> value = instance.text_value(id, s.text);
        if (!value) {
            std::fprintf(stderr, "korvel-host render: cannot read \"%s\" as a value of %s\n",
                         s.text.c_str(), s.id.c_str());
            return false;
        }
        // Every setting is a value event at time 0.
        events.push(korvel_host::param_value_event(0, id, *value).header);
    }
    korvel_host::OutputEvents out;
    // Any bad setting returns before this point, so either all settings are flushed or none. With
    // no settings there is no flush.
    if (events.size() > 0) instance.flush(events, out);
    return true;
}

// Runs the planar signal through the active instance in blocks on its audio thread.
bool process(korvel_host::Instance& instance, const std::vector<std::vector<float>>& input,
             std::vector<std::vector<float>>& output, uint32_t block) {
    korvel_host::ProcessBlock buffers(instance);
    // All channels have the same length, so the first one gives the frame count; with no channels
    // nothing is processed.
    const size_t total = input.empty() ? 0 : input[0].size();
    const bool progress = stderr_is_terminal();
    // About a second of audio per hop to the audio thread, so progress moves smoothly.
    const size_t blocks_per_job = std::max<size_t>(1, 48000 / block);
    if (!instance.start_processing()) {
        std::fprintf(stderr, "korvel-host render: the plug-in refused to start processing\n");
        return false;
    }
    bool failed = false;
    // The job advances position, and the progress line reads it after the job, so each pass
    // resumes where the last one stopped.
    for (size_t position = 0; position < total && !failed;) {
        instance.on_audio([&] {
            for (size_t k = 0; k < blocks_per_job && position < total; ++k) {
                // The last block may be short: 1000 frames left with block 512 gives 512, then
                // 488.
                const auto n = static_cast<uint32_t>(std::min<size_t>(block, total - position));
                for (uint32_t c = 0; c < input.size(); ++c) {
                    std::copy_n(input[c].begin() + position, n, buffers.input(c));
                }
                // The block's frame position is passed as its time.
                if (buffers.process(instance, n, static_cast<int64_t>(position)) ==
                    CLAP_PROCESS_ERROR) {
                    failed = true;
                    // Returning leaves the rest of the job undone, and failed ends the outer loop.
                    return;
                }
                for (uint32_t c = 0; c < output.size(); ++c) {
                    std::copy_n(buffers.output(c), n, output[c].begin() + position);
                }
                position += n;
            }
        });
        // \r redraws one line: 240000 of 480000 frames prints 50%.
        if (progress) std::fprintf(stderr, "\rrendering %3zu%%", position * 100 / total);
    }
    // Spaces cover the progress text, and the cursor goes back to the start of the line.
    if (progress) std::fprintf(stderr, "\r              \r");
    instance.stop_processing();
    if (failed)
        std::fprintf(stderr, "korvel-host render: the plug-in reported a processing error\n");
    return !failed;
}

}  // namespace

int render_command(int argc, char** argv) {
    auto parsed = render::parse_render_args({argv, static_cast<size_t>(argc)});
    if (!parsed) {
        std::fprintf(stderr, "korvel-host render: %s\n%s", parsed.error(), USAGE);
        return 2;
    }
    const render::RenderArgs& args = parsed.value();

    auto file = dsp::load_wav_file(args.input.c_str());
    if (!file) {
        std::fprintf(stderr, "korvel-host render: %s: %s\n", args.input.c_str(), file.error());
        return 1;
    }
    const dsp::WavData& wav = file.value().data;
    const uint32_t channels = wav.channels;
    // Frames per channel of the interleaved file.
    const size_t frames = wav.samples.size() / channels;

    Session session;
    if (!open_session(args.plugin, session)) return 1;
    korvel_host::Instance& instance = *session.instance;

    if (!select_channels(instance, channels)) {
        std::fprintf(stderr, "korvel-host render: %s: the plug-in takes no %u-channel audio\n",
                     args.input.c_str(), channels);
        return REFUSED;
    }
    // A bad --set returns 2, the same code as a usage error.
    if (!apply_settings(instance, args.settings)) return 2;

    // A refusing plug-in says only no: activation carries no reason.
    if (!instance.activate(wav.sample_rate, 1, args.block)) {
        std::fprintf(stderr,
                     "korvel-host render: %s: the plug-in refuses %u Hz with %u channel%s\n",
                     args.input.c_str(), wav.sample_rate, channels, channels == 1 ? "" : "s");
        return REFUSED;
    }
    // The latency is read while the instance is active, because it decides the padding and
    // trimming below.
    const uint32_t latency = instance.latency();

    // The latency's worth of silence goes in at the end and comes off the start, so the output
    // lines up with the input sample for sample.
    const std::vector<std::vector<float>> input = render::to_planar(wav.samples, channels, latency);
    // Zeroed room for the padded input's full length, frames plus latency.
    std::vector<std::vector<float>> output(channels, std::vector<float>(frames + latency, 0.0f));
    const bool processed = process(instance, input, output, args.block);
    instance.deactivate();
    if (!processed) return 1;

    // The copy keeps the input's rate and channel count; only the samples are replaced.
    dsp::WavData out = wav;
    // The first latency frames of each channel are dropped and frames are kept: latency 64 with
    // 48000 frames keeps output frames 64 to 48063.
    out.samples = render::to_interleaved(output, latency, frames);
    // Written in the same sample format the input file used.
    if (auto saved = dsp::save_wav_as(args.output.c_str(), out, file.value().format); !saved) {
        std::fprintf(stderr, "korvel-host render: %s: %s\n", args.output.c_str(), saved.error());
        return 1;
    }
    // Levels are measured on the interleaved samples of the input and of the trimmed output.
    const render::RenderSummary summary{frames,
                                        wav.sample_rate,
                                        channels,
                                        latency,
                                        render::measure_levels(wav.samples),
                                        render::measure_levels(out.samples)};
    std::printf("%s\n", render::summary_line(summary).c_str());
    return 0;
}
