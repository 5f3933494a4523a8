#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvel_host {

// The host's audio thread: runs one job at a time and the caller waits for it.
class AudioThread {
  public:
    AudioThread();
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void run(const std::function<void()>& job);

    // True on any host audio thread.
    static bool is_current();

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void()>* job_ = nullptr;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace korvel_host
