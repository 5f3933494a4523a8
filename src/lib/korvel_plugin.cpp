/*
 * Runs the engine inside the framework's callbacks. initialize builds and configures a new engine
 * before touching any member, so a refusal leaves the old engine in place. process applies the
 * current parameters each block and feeds the audio through in pieces aligned to the snapshot
 * interval. Both initialize and reset clear DELTA and raise the link generation, which the editor
 * takes as its cue to switch DELTA off.
 */
#include "korvel/korvel_plugin.h"

#include <algorithm>

#include "dsp/numeric.h"
#include "korvel/editor_glue.h"
#include "korvel/read_settings.h"

namespace korvel {

KorvelPlugin::KorvelPlugin()
    : params_(std::make_shared<KorvelParams>()), link_(std::make_shared<EditorLink>()) {}

bool KorvelPlugin::initialize(const fw::AudioConfig& audio, const fw::BufferConfig& buffer,
                              fw::InitContext& context) {
    auto created = Suppressor::create(buffer.sample_rate, audio.main_input_channels);
    if (!created) return false;
    std::unique_ptr<Suppressor> engine = std::move(created.value());
    // The new engine must also accept the current settings; any refusal returns before a member
    // changes.
    if (!engine->apply_settings(read_settings(*params_))) return false;
    context.set_latency(engine->fft_size());
    // One snapshot check per thirtieth of a second: 48000 Hz gives 1600 samples.
    snapshot_interval_ = dsp::saturate_unsigned<std::uint64_t>(buffer.sample_rate / 30.0f);
    suppressor_ = std::move(engine);
    link_->delta_listen.store(0, std::memory_order_relaxed);
    link_->generation.fetch_add(1, std::memory_order_relaxed);
    return true;
}

std::unique_ptr<fw::PluginEditor> KorvelPlugin::editor() {
    return make_editor(params_, link_, gui_context_);
}

fw::ProcessStatus KorvelPlugin::process(fw::Buffer& buffer) {
    if (!suppressor_) return fw::ProcessStatus::Normal;
    // A refused record leaves the engine on the last one it took.
    (void)suppressor_->apply_settings(read_settings(*params_));
    // DELTA applies only while the window is open, so a closed editor cannot leave the output on
    // the delta signal.
    const bool delta = link_->delta_listen.load(std::memory_order_relaxed) != 0 &&
                       params_->editor_window->is_open();
    // Settings are applied even to an empty block, so parameter changes still land when there are
    // zero frames.
    if (buffer.frames == 0) return fw::ProcessStatus::KeepAlive;

    float* left = buffer.channels[0];
    float* right = buffer.channel_count > 1 ? buffer.channels[1] : nullptr;
    // Stereo input needs both a two-channel engine and a right buffer; otherwise the engine gets
    // no right input.
    const bool stereo = suppressor_->channels() == 2 && right;
    // In pieces that end where the snapshot count is due, so that the check sees the engine
    // exactly as after that sample.
    std::uint32_t done = 0;
    while (done < buffer.frames) {
        // Example: with interval 1600, counter 1500 and 256 frames, the block splits into 100
        // frames, then the check and counter reset, then 156. A counter already at or past the
        // interval runs one sample before checking.
        const std::uint64_t to_check =
            sample_counter_ < snapshot_interval_ ? snapshot_interval_ - sample_counter_ : 1;
        const std::uint32_t n =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.frames - done, to_check));
        suppressor_->process_block(left + done, stereo ? right + done : nullptr, left + done,
                                   right ? right + done : nullptr, n, delta);
        done += n;
        sample_counter_ += n;
        if (sample_counter_ >= snapshot_interval_) {
            // The counter restarts whether or not a snapshot was ready, so the checks stay one
            // interval apart.
            if (suppressor_->snapshot_ready()) {
                suppressor_->clear_snapshot_ready();
                link_->snapshots.push_overwrite(suppressor_->snapshot());
            }
            sample_counter_ = 0;
        }
    }
    return fw::ProcessStatus::KeepAlive;
}

void KorvelPlugin::reset() {
    if (suppressor_) suppressor_->reset();
    sample_counter_ = 0;
    link_->delta_listen.store(0, std::memory_order_relaxed);
    link_->generation.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace korvel
