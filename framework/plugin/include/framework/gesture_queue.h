#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace fw {

// A parameter edit made by the editor, on its way to the audio thread and the host.
struct GestureEvent {
    enum class Kind : std::uint8_t { Begin, Value, End };
    Kind kind = Kind::Value;
    std::uint32_t param_index = 0;
    double normalized = 0.0;  // for Value
    // Set when the value was applied as it was made (while inactive): only the report is left,
    // with the value the host then reads.
    bool applied = false;
    double host_value = 0.0;
};

// A bounded single-producer, single-consumer ring that keeps events in order. The editor pushes
// on the main thread; process or a parameter flush consumes. A full ring refuses the push.
// The consumer may read an event (`next_unread`, each once) and let it go later (`drop_front`),
// so an event stays first in line until the consumer is done with it.
template <std::size_t N>
class GestureQueue {
    static_assert((N & (N - 1)) == 0, "capacity must be a power of two");

  public:
    bool push(const GestureEvent& event) {
        const std::uint64_t t = tail_.load(std::memory_order_relaxed);
        if (t - head_.load(std::memory_order_acquire) == N) return false;
        events_[t & (N - 1)] = event;
        tail_.store(t + 1, std::memory_order_release);
        return true;
    }

    bool pop(GestureEvent& out) {
        const GestureEvent* e = front();
        if (!e) return false;
        out = *e;
        drop_front();
        return true;
    }

    // The next event the consumer has not read yet, or null. The producer never writes a slot
    // still queued, so the consumer may change the event in place.
    GestureEvent* next_unread() {
        if (read_ == tail_.load(std::memory_order_acquire)) return nullptr;
        return &events_[read_++ & (N - 1)];
    }

    // The oldest event still queued, read or not, or null.
    GestureEvent* front() {
        const std::uint64_t h = head_.load(std::memory_order_relaxed);
        if (h == tail_.load(std::memory_order_acquire)) return nullptr;
        return &events_[h & (N - 1)];
    }

    // Lets the oldest event go; only after `front` returned one.
    void drop_front() {
        const std::uint64_t h = head_.load(std::memory_order_relaxed) + 1;
        if (read_ < h) read_ = h;
        head_.store(h, std::memory_order_release);
    }

  private:
    alignas(64) std::atomic<std::uint64_t> head_{0};
    std::uint64_t read_ = 0;  // the consumer's own: events before it have been read
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    std::array<GestureEvent, N> events_{};
};

}  // namespace fw
