#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "curve_ops.h"
#include "display_map.h"
#include "fft.h"
#include "korvel/pitch_tracker.h"
#include "korvel/settings.h"
#include "korvel/snapshot.h"
#include "korvel/suppressor.h"

namespace korvel {

// Working curves of one channel in a frame analysis.
struct ChannelScratch {
    DisplayCurve power{};     // this frame's display power
    DisplayCurve level{};     // L
    DisplayCurve bridged{};   // B, then 10^(B/10)
    DisplayCurve smoothed{};  // V, then F
    DisplayCurve window_max{};
    DisplayCurve prominent{};  // M: 1 where prominent, else 0
    DisplayCurve weights{};
    DisplayCurve targets{};
    DisplayCurve baseline{};  // T
    DisplayCurve refit{};
    FitScratch fit_sums;
};

// Working curves of one frame analysis, kept here so that no frame touches the heap or a large
// stack.
struct FrameScratch {
    std::array<ChannelScratch, 2> channel;
    DisplayCurve excess_max{};  // U
    DisplayCurve scratch{};
    bool silent = true;
    float pitch = 0.0f;
    std::size_t pitch_point = 0;
    // Each channel's hint for its next refit; last, as the scratches' layout is tuned.
    std::array<FitHint, 2> fit_hint{};
};

// Everything one engine owns; sized once by Suppressor::create.
struct SuppressorState {
    std::array<std::vector<float>, 2> input_ring;
    std::array<std::vector<float>, 2> output_accumulator;
    std::array<FftBuffer<Complex>, 2> fft_buffer;  // bins 0..N/2 of each channel's spectrum
    std::vector<float> analysis_window;
    FftBuffer<float> fft_scratch;  // the time-domain side of both transforms
    std::vector<BinPlace> bin_to_display;
    PitchTracker pitch_tracker;
    std::shared_ptr<const FftPlan> forward_fft;
    std::shared_ptr<const FftPlan> inverse_fft;
    std::uint64_t channels = 2;
    std::uint64_t fft_size = 2048;
    std::uint64_t hop = 256;
    std::uint64_t write_pos = 0;
    std::uint64_t hop_counter = 0;
    std::array<DisplayCurve, 2> smoothed_power{};
    DisplayCurve target_cut{};
    DisplayCurve applied_cut{};
    DisplayCurve focus_db{};
    DisplayCurve band_curve{};
    DisplayMap display_map{};
    // The display map as the vector path reads it: each point's first bin, number of bins (0
    // where it interpolates) and weight on the bin above, and per eight points the largest
    // number.
    std::array<std::int32_t, DISPLAY_BINS> display_first{};
    std::array<std::int32_t, DISPLAY_BINS> display_count{};
    std::array<float, DISPLAY_BINS> display_frac{};
    std::array<std::int32_t, DISPLAY_BINS / 8> display_block_count{};
    BridgeDistance bridge_distance{};
    std::uint64_t narrow_halfwidth = 0;
    std::uint64_t wide_halfwidth = 0;
    DisplayCurve fixed_template{};
    std::array<float, 2 * DISPLAY_BINS> note_template{};
    DisplayCurve tone_mask{};
    Snapshot snapshot;
    Settings settings;
    float sample_rate = 48000.0f;
    float envelope_fast = 0.0f;
    float envelope_slow = 0.0f;
    float transient = 0.0f;
    float energy_accumulator = 0.0f;
    float mix_smoother = 1.0f;
    float gain_smoother = 1.0f;
    float bypass_smoother = 0.0f;
    float delta_smoother = 0.0f;
    float power_norm = 0.0f;
    float input_peak = 0.0f;
    float output_peak = 0.0f;
    bool snapshot_ready = false;
    bool smoothers_initialised = false;
    std::uint64_t curve_rebuilds = 0;  // how often rebuild_curves ran, for diagnostics

    // Values that depend only on the rate, the fft size or the settings, computed when those
    // change with the same expressions the per-sample and per-frame steps define.
    float smoother_coeff = 0.0f;    // 10 ms one-pole
    float fast_coeff = 0.0f;        // 1 ms envelope
    float slow_coeff = 0.0f;        // 50 ms envelope
    float transient_decay = 0.0f;   // 30 ms fall
    float mix_target = 1.0f;        // mix / 100
    float gain_target = 1.0f;       // 10^(output / 20)
    std::vector<float> bin_hz;      // bins 0..N/2
    std::vector<float> bin_gain;    // this frame's gains, bins 0..N/2
    std::vector<float> bin_power;   // one channel's |X|^2, bins 0..N/2
    std::size_t measured_bins = 0;  // bins 0..measured_bins - 1 feed the display map
    FrameScratch frame;
    // bin_to_display as the vector resynthesis reads it: each bin's lower point and its weight
    // on the point above.
    std::vector<std::int32_t> bin_point;
    std::vector<float> bin_frac;

    explicit SuppressorState(float rate);
};

void rebuild_curves(SuppressorState& s);
void analyse_frame(SuppressorState& s);

// Steps of the frame analysis, in the order analyse_frame runs them.
void begin_frame(SuppressorState& s);
void measure_channel(SuppressorState& s, std::size_t ch);
// measure_channel in the instruction sets it runs on; all give the same values.
void measure_channel_sse2(SuppressorState& s, std::size_t ch);
void measure_channel_avx2(SuppressorState& s, std::size_t ch);
void measure_channel_avx512(SuppressorState& s, std::size_t ch);
void shape_channels(SuppressorState& s);
void fit_baselines(SuppressorState& s);
void demand_channel(SuppressorState& s, std::size_t ch);
// demand_channel in the two instruction sets it runs on (GCC 12 makes its masks scalar at
// 512 bits); both give the same values.
void demand_channel_sse2(SuppressorState& s, std::size_t ch);
void demand_channel_avx2(SuppressorState& s, std::size_t ch);
void finish_cut(SuppressorState& s);
void resynthesise(SuppressorState& s);
// resynthesise in the instruction sets it runs on; all give the same values.
void resynthesise_sse2(SuppressorState& s);
void resynthesise_avx2(SuppressorState& s);
void resynthesise_avx512(SuppressorState& s);

// Between the baseline's refits (r = -1 before the first, 7 after the last): the last refit
// into the baseline and the next refit's weights and targets, in the instruction sets it runs
// on; all give the same values.
// The AVX-512 form leaves the next refit its hint, the others none.
void after_refit_sse2(ChannelScratch& f, int r, FitHint& hint);
void after_refit_avx2(ChannelScratch& f, int r, FitHint& hint);
void after_refit_avx512(ChannelScratch& f, int r, FitHint& hint);

}  // namespace korvel
