#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clap_host/events.h"
#include "clap_host/instance.h"
#include "clap_host/process_block.h"
#include "clap_host/processing.h"
#include "dsp/result.h"

namespace korvel_host {

struct PlaybackOptions {
    uint32_t block_size = 512;
    // Parameter events held for the main thread between two take_events calls; more are dropped
    // and counted.
    size_t event_capacity = 4096;
};

// Plays a signal in a loop through an active instance, as a live host does with no sound device:
// a clock thread wakes the instance's audio thread once per block period of the sample rate, and
// that runs one process call; the output goes nowhere. The parameter events the plug-in sends
// from its blocks wait, without locks, for the main thread. Blocks run only while the instance
// is processing, so a restart in between just pauses the playback.
class Playback {
  public:
    // Starts processing, then the clock. The signal's channel count must match the main input.
    static dsp::Result<std::unique_ptr<Playback>> start(Instance& instance, Signal signal,
                                                        const PlaybackOptions& options = {});
    // Stops; the instance must outlive the playback.
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Stops the clock, then processing. Main thread; harmless when repeated.
    void stop();
    // Set once the plug-in reported a processing error: the playback then stopped processing.
    bool failed() const { return failed_.load(); }
    uint64_t frames() const { return frames_.load(); }
    uint64_t dropped_events() const { return dropped_.load(); }
    // Main thread: appends the parameter events the plug-in sent since the last call, in order,
    // with frames counted from the start of the playback. While processing, the next block
    // carries what the plug-in queues; otherwise (stopped, failed or restarting) the host first
    // flushes, when the plug-in asked for it or `flush` is true.
    void take_events(std::vector<OutputEventRecord>& out, bool flush = false);

  private:
    Playback(Instance& instance, Signal signal, const PlaybackOptions& options);
    void run_clock();
    void play_block();
    void keep(const OutputEventRecord& record);

    Instance& instance_;
    const Signal signal_;
    const uint32_t block_;
    ProcessBlock buffers_;
    size_t position_ = 0;  // in the signal; audio thread only
    std::atomic<uint64_t> frames_{0};
    std::atomic<bool> failed_{false};
    std::function<void()> block_job_;

    // A single-producer (audio thread), single-consumer (main thread) ring.
    std::vector<OutputEventRecord> ring_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> dropped_{0};
    InputEvents no_events_{0, 0};
    OutputEvents flushed_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread clock_;
};

}  // namespace korvel_host
