/*
 * Plays a looping signal through an active plug-in in real time. start checks the setup, starts
 * processing and launches a clock thread that runs play_block on the instance's audio thread once
 * per block period. play_block feeds the next stretch of the signal and pushes the plug-in's
 * parameter events into a fixed ring, which take_events drains on the caller's thread. stop, which
 * the destructor also runs, halts the clock, joins it and stops processing. A block that returns
 * CLAP_PROCESS_ERROR ends the clock loop through failed_.
 */
#include "clap_host/playback.h"

#include <chrono>

namespace korvel_host {

// The block must fit the activated maximum, and the signal must have frames and match the main
// input's channel count. If the plug-in refuses to start, returning the error destroys the
// playback; its stop finds no clock thread to join and no processing to stop.
dsp::Result<std::unique_ptr<Playback>> Playback::start(Instance& instance, Signal signal,
                                                       const PlaybackOptions& options) {
    if (!instance.active()) return dsp::Error{"The instance is not active"};
    if (options.block_size == 0 || options.block_size > instance.max_frames()) {
        return dsp::Error{"The block size lies outside the activated range"};
    }
    if (options.event_capacity == 0) return dsp::Error{"The event capacity is zero"};
    const std::vector<clap_audio_port_info_t>& inputs = instance.active_ports(true);
    const std::vector<clap_audio_port_info_t>& outputs = instance.active_ports(false);
    if (inputs.empty() || outputs.empty()) return dsp::Error{"The plug-in has no main ports"};
    if (inputs[0].channel_count != signal.channels.size()) {
        return dsp::Error{"The signal's channel count differs from the main input's"};
    }
    if (signal.frames() == 0) return dsp::Error{"The signal has no frames"};
    std::unique_ptr<Playback> playback(new Playback(instance, std::move(signal), options));
    if (!instance.start_processing()) {
        return dsp::Error{"The plug-in refused to start processing"};
    }
    // The thread holds a raw pointer to the playback; stop joins the thread before the Playback
    // goes away.
    playback->clock_ = std::thread([p = playback.get()] { p->run_clock(); });
    return playback;
}

Playback::Playback(Instance& instance, Signal signal, const PlaybackOptions& options)
    : instance_(instance),
      signal_(std::move(signal)),
      block_(options.block_size),
      buffers_(instance),
      block_job_([this] { play_block(); }),
      ring_(options.event_capacity) {}

Playback::~Playback() {
    stop();
}

// Only the first call does the work. stopping_ is set under mutex_ so the clock cannot miss the
// notify between its check and its wait.
void Playback::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        stopping_ = true;
    }
    wake_.notify_all();
    if (clock_.joinable()) clock_.join();
    instance_.stop_processing();
}

void Playback::run_clock() {
    using Clock = std::chrono::steady_clock;
    // Seconds per block: 512 frames at 48000 Hz gives about 10.67 ms.
    const auto period = std::chrono::duration<double>(block_ / instance_.sample_rate());
    // Deadlines count whole blocks from a start, so rounding never accumulates.
    Clock::time_point start = Clock::now();
    uint64_t blocks = 0;
    // mutex_ is held only for checks and waits and is released around the block, so stop can take
    // it in the meantime.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_ && !failed_.load()) {
        lock.unlock();
        instance_.on_audio(block_job_);
        lock.lock();
        ++blocks;
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     period * static_cast<double>(blocks));
        // Far behind (a stalled machine), the clock starts over rather than catch up in a burst.
        if (Clock::now() - due > period * 8) {
            start = Clock::now();
            blocks = 0;
            continue;
        }
        // Sleeps until the next deadline, or returns early once stop sets stopping_.
        wake_.wait_until(lock, due, [this] { return stopping_; });
    }
}

// Runs on the audio thread and does nothing unless processing. The signal loops: with 1000 frames,
// position 900 and 256-frame blocks, a block reads frames 900 to 999 and then 0 to 155, and
// position becomes 156.
void Playback::play_block() {
    if (instance_.host().phase() != Phase::processing) return;
    const size_t length = signal_.frames();
    for (uint32_t c = 0; c < buffers_.input_channels(); ++c) {
        const std::vector<float>& source = signal_.channels[c];
        float* in = buffers_.input(c);
        size_t at = position_;
        for (uint32_t i = 0; i < block_; ++i) {
            in[i] = source[at];
            if (++at == length) at = 0;
        }
    }
    // frames_ counts the frames played; it gives both the block's steady_time and the absolute
    // frame of each recorded event.
    const uint64_t start = frames_.load();
    const clap_process_status status =
        buffers_.process(instance_, block_, static_cast<int64_t>(start));
    const OutputEvents& events = buffers_.out_events();
    for (uint32_t e = 0; e < events.size(); ++e) {
        if (auto record = param_event_record(*events.get(e), start)) keep(*record);
    }
    // The events of a failed block are still kept. The position and frame count do not advance,
    // and failed_ ends the clock loop.
    if (status == CLAP_PROCESS_ERROR) {
        failed_.store(true);
        instance_.stop_processing_on_audio();
        return;
    }
    position_ = (position_ + block_) % length;
    frames_.store(start + block_);
}

// Producer side of a single-producer, single-consumer ring. written_ and read_ only grow, and a
// record's slot is its count modulo the ring size. When the two counts differ by the full size,
// the record is dropped and counted. The release store makes the slot visible to the acquire load
// in take_events.
void Playback::keep(const OutputEventRecord& record) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    if (written - read_.load(std::memory_order_acquire) == ring_.size()) {
        dropped_.fetch_add(1);
        return;
    }
    ring_[written % ring_.size()] = record;
    written_.store(written + 1, std::memory_order_release);
}

// Consumer side: it takes every record published so far, then frees their slots with a release
// store. A parameter flush follows only when not processing and either the Host holds a flush
// request or flush is true. The request is taken before flush is looked at, so it is consumed even
// when flush is true. Flushed events are stamped with the current frame count.
void Playback::take_events(std::vector<OutputEventRecord>& out, bool flush) {
    const uint64_t written = written_.load(std::memory_order_acquire);
    uint64_t read = read_.load(std::memory_order_relaxed);
    for (; read != written; ++read) out.push_back(ring_[read % ring_.size()]);
    read_.store(read, std::memory_order_release);
    Host& host = instance_.host();
    // The request stays pending while processing, for the moment processing ends.
    if (host.phase() == Phase::processing || !(host.take_flush_request() || flush)) return;
    flushed_.clear();
    instance_.flush(no_events_, flushed_);
    for (uint32_t e = 0; e < flushed_.size(); ++e) {
        if (auto record = param_event_record(*flushed_.get(e), frames())) out.push_back(*record);
    }
}

}  // namespace korvel_host
