/*
 * Builds and runs the state of the spectral engine. create rejects unsupported formats, chooses
 * the transform size from the rate, and plans both transforms. It then precomputes the window, the
 * display-map tables, each bin's frequency and the envelope coefficients, and passes the finished
 * SuppressorState to the Suppressor. reset clears the running buffers, envelopes, templates and
 * snapshot in place; settings and the derived curves are left alone. The accessors only read that
 * one state, and snapshot_ready stays set until clear_snapshot_ready.
 */
#include "korvel/suppressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "suppressor_state.h"

namespace korvel {

namespace {

// The comparison is exact, so only these six rates pass; 47999.9 fails.
bool supported_rate(float rate) {
    for (float r : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
        if (rate == r) return true;
    }
    return false;
}

// Each rate gets a bin width of about 21 to 23 Hz: 44100/2048 and 176400/8192 give 21.5 Hz, and
// 48000/2048 and 192000/8192 give 23.4 Hz.
std::size_t fft_size_for(float rate) {
    if (rate > 96000.0f) return 8192;
    if (rate > 48000.0f) return 4096;
    return 2048;
}

}  // namespace

SuppressorState::SuppressorState(float rate) : pitch_tracker(PitchTracker::create(rate)) {}

dsp::Result<std::unique_ptr<Suppressor>> Suppressor::create(float sample_rate,
                                                            std::uint32_t channels) {
    if ((channels != 1 && channels != 2) || !supported_rate(sample_rate)) {
        return dsp::Error{kUnsupportedFormat};
    }
    const std::size_t n = fft_size_for(sample_rate);
    auto s = std::make_unique<SuppressorState>(sample_rate);

    FftPlanner planner;
    s->forward_fft = planner.plan(n, FftPlan::Direction::Forward);
    s->inverse_fft = planner.plan(n, FftPlan::Direction::Inverse);
    // One scratch buffer, sized for the larger need of the two plans, serves both directions.
    s->fft_scratch =
        FftBuffer<float>(std::max(s->forward_fft->scratch_len(), s->inverse_fft->scratch_len()));

    s->analysis_window = sqrt_hann_window(n);
    float sum = 0.0f;
    for (float w : s->analysis_window) sum += w;
    // The scale depends on the window's sum, so the window must be built first.
    s->power_norm = 2.0f / (sum * sum);

    s->display_map = build_display_map(sample_rate, n);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const DisplayBin& d = s->display_map[k];
        // A point that interpolates reads bins start and start + 1, so start + 2 counts as its
        // end; measured_bins ends as the highest end over all points.
        s->measured_bins = std::max(s->measured_bins, std::max(d.end, d.start + 2));
        s->display_first[k] = static_cast<std::int32_t>(d.start);
        s->display_count[k] = static_cast<std::int32_t>(d.end - d.start);
        s->display_frac[k] = d.frac;
        // For each block of eight points this keeps the largest bin count.
        std::int32_t& most = s->display_block_count[k / 8];
        most = std::max(most, s->display_count[k]);
    }
    s->bin_to_display = bin_to_display(sample_rate, n);
    for (const BinPlace& b : s->bin_to_display) {
        s->bin_point.push_back(static_cast<std::int32_t>(b.point));
        s->bin_frac.push_back(b.frac);
    }
    s->bridge_distance = bridge_distance();

    // Both channels are sized even for mono, so per-channel loops may index 0 and 1.
    for (std::size_t ch = 0; ch < 2; ++ch) {
        s->input_ring[ch].assign(n, 0.0f);
        s->output_accumulator[ch].assign(n, 0.0f);
        s->fft_buffer[ch] = FftBuffer<Complex>(n / 2 + 1);
    }
    s->bin_hz.resize(n / 2 + 1);
    for (std::size_t i = 0; i <= n / 2; ++i) {
        // For example, at 48 kHz with n = 2048, bin 100 lies at 2343.75 Hz.
        s->bin_hz[i] = static_cast<float>(i) * sample_rate / static_cast<float>(n);
    }
    s->bin_gain.assign(n / 2 + 1, 1.0f);
    s->bin_power.assign(n / 2 + 1, 0.0f);

    s->channels = channels;
    s->fft_size = n;
    // An eighth of the transform, so frames overlap by 87.5%; with n = 2048 the hop is 256.
    s->hop = n / 8;
    s->sample_rate = sample_rate;
    // One-pole coefficient 1 − exp(−1/(τ·rate)); at 48 kHz, 10 ms is 480 samples, giving about
    // 0.00208.
    s->smoother_coeff = 1.0f - std::exp(-1.0f / (0.01f * sample_rate));
    s->fast_coeff = 1.0f - std::exp(-1.0f / (0.001f * sample_rate));
    s->slow_coeff = 1.0f - std::exp(-1.0f / (0.05f * sample_rate));
    // This is a per-sample multiplier for the fall, not a one-pole coefficient like those above.
    s->transient_decay = std::exp(-1.0f / (0.03f * sample_rate));

    // This runs last, after every field it may read has been set.
    rebuild_curves(*s);
    return std::unique_ptr<Suppressor>(new Suppressor(std::move(s)));
}

Suppressor::Suppressor(std::unique_ptr<SuppressorState> state) : state_(std::move(state)) {}
Suppressor::~Suppressor() = default;

void Suppressor::reset() {
    SuppressorState& s = *state_;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        std::fill(s.input_ring[ch].begin(), s.input_ring[ch].end(), 0.0f);
        std::fill(s.output_accumulator[ch].begin(), s.output_accumulator[ch].end(), 0.0f);
        s.smoothed_power[ch].fill(0.0f);
    }
    s.applied_cut.fill(0.0f);
    s.pitch_tracker.reset();
    s.write_pos = 0;
    s.hop_counter = 0;
    s.envelope_fast = s.envelope_slow = s.transient = s.energy_accumulator = 0.0f;
    s.input_peak = s.output_peak = 0.0f;
    s.snapshot_ready = false;
    s.fixed_template.fill(0.0f);
    s.note_template.fill(0.0f);
    s.tone_mask.fill(0.0f);
    // The default snapshot replaces the old one, so the rate and transform size are written back
    // into it.
    s.snapshot = Snapshot{};
    s.snapshot.sample_rate = s.sample_rate;
    s.snapshot.fft_size = static_cast<std::uint32_t>(s.fft_size);
    s.smoothers_initialised = false;
    s.delta_smoother = 0.0f;
}

float Suppressor::sample_rate() const {
    return state_->sample_rate;
}

std::uint32_t Suppressor::channels() const {
    return static_cast<std::uint32_t>(state_->channels);
}

std::uint32_t Suppressor::fft_size() const {
    return static_cast<std::uint32_t>(state_->fft_size);
}

const Snapshot& Suppressor::snapshot() const {
    return state_->snapshot;
}

bool Suppressor::snapshot_ready() const {
    return state_->snapshot_ready;
}

void Suppressor::clear_snapshot_ready() {
    state_->snapshot_ready = false;
}

const SuppressorState& Suppressor::state() const {
    return *state_;
}

}  // namespace korvel
