#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/result.h"
#include "korvel/settings.h"
#include "korvel/snapshot.h"

namespace korvel {

struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;
};

inline constexpr const char* kUnsupportedFormat =
    "Supported rates: 44.1/48/88.2/96/176.4/192 kHz; mono or stereo";

struct SuppressorState;

// The resonance suppression engine: an STFT processor whose output is its input delayed by
// fft_size() samples, with resonances above the fitted baseline cut. Everything it needs is
// allocated by create(); the other calls allocate nothing.
class Suppressor {
  public:
    // Refuses (kUnsupportedFormat) any rate but the six supported ones and any channel count
    // but 1 and 2.
    static dsp::Result<std::unique_ptr<Suppressor>> create(float sample_rate,
                                                           std::uint32_t channels);
    ~Suppressor();
    Suppressor(const Suppressor&) = delete;
    Suppressor& operator=(const Suppressor&) = delete;

    // Refuses a record that Settings::validate refuses, keeping the previous one.
    dsp::Status apply_settings(const Settings& settings);
    // One sample frame; right is ignored (and returned as 0) for mono.
    StereoSample process_sample(float left, float right, bool delta);
    // `frames` sample frames, exactly as process_sample on each in turn. A null in_right reads as
    // 0 and a null out_right is not written; an output may be the very buffer of an input.
    void process_block(const float* in_left, const float* in_right, float* out_left,
                       float* out_right, std::size_t frames, bool delta);
    // Back to a silent start with the current settings.
    void reset();

    float sample_rate() const;
    std::uint32_t channels() const;
    std::uint32_t fft_size() const;  // also the latency in samples

    // The last frame's summary; ready once a frame has written it since the last clear.
    const Snapshot& snapshot() const;
    bool snapshot_ready() const;
    void clear_snapshot_ready();

    // Read-only view of the engine's working state, for tests and diagnostics; the record is
    // declared in the engine's sources.
    const SuppressorState& state() const;

  private:
    explicit Suppressor(std::unique_ptr<SuppressorState> state);
    std::unique_ptr<SuppressorState> state_;
};

}  // namespace korvel
