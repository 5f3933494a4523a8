/*
 * Runs jobs one at a time on a dedicated thread and makes the caller wait for each one. run hands
 * the loop a pointer to the job under the mutex, and the loop clears that pointer when the job is
 * done, which releases run. A thread-local flag lets is_current tell the audio thread apart.
 */
#include "clap_host/audio_thread.h"

namespace korvel_host {
namespace {
thread_local bool on_audio_thread = false;
}

AudioThread::AudioThread() : thread_([this] { loop(); }) {}

AudioThread::~AudioThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void AudioThread::run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    wake_.notify_one();
    done_.wait(lock, [this] { return job_ == nullptr; });
}

bool AudioThread::is_current() {
    return on_audio_thread;
}

void AudioThread::loop() {
    on_audio_thread = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
        if (job_ != nullptr) {
            const std::function<void()>* job = job_;
            // The lock is released while the job runs so the job itself never holds the mutex.
            lock.unlock();
            (*job)();
            lock.lock();
            job_ = nullptr;
            done_.notify_one();
        } else if (quit_) {
            return;
        }
    }
}

}  // namespace korvel_host
