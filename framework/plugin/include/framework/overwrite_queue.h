#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace fw {

// A bounded single-producer, single-consumer queue whose push never fails: when all slots are
// full the oldest entry is dropped. Slots are allocated with the queue; push and pop copy into
// and out of them without locks. Each slot carries a busy flag, so a push that must overwrite
// the very slot the consumer is copying waits for that one copy to finish.
template <class T, std::size_t N>
class OverwriteQueue {
    static_assert(N >= 2);

  public:
    OverwriteQueue() = default;
    OverwriteQueue(const OverwriteQueue&) = delete;
    OverwriteQueue& operator=(const OverwriteQueue&) = delete;

    // Producer side.
    void push_overwrite(const T& value) {
        const std::uint64_t t = tail_.load(std::memory_order_relaxed);
        std::uint64_t h = head_.load(std::memory_order_acquire);
        if (t - h == N) {
            // Full: drop the oldest. A failed exchange means the consumer just took it.
            head_.compare_exchange_strong(h, h + 1, std::memory_order_acq_rel);
        }
        Slot& slot = slots_[t % N];
        acquire(slot);
        slot.value = value;
        slot.busy.store(false, std::memory_order_release);
        tail_.store(t + 1, std::memory_order_release);
    }

    // Consumer side: the oldest entry, or false when empty.
    bool pop(T& out) {
        for (;;) {
            std::uint64_t h = head_.load(std::memory_order_acquire);
            if (h == tail_.load(std::memory_order_acquire)) return false;
            Slot& slot = slots_[h % N];
            bool expected = false;
            if (!slot.busy.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
                // The producer is overwriting this slot, so the entry was dropped.
                std::this_thread::yield();
                continue;
            }
            if (head_.load(std::memory_order_acquire) != h) {
                slot.busy.store(false, std::memory_order_release);
                continue;
            }
            out = slot.value;
            // Fails only when the producer dropped this entry during the copy; the copy was
            // complete before it could write, so it is still the oldest value and is returned.
            head_.compare_exchange_strong(h, h + 1, std::memory_order_acq_rel);
            slot.busy.store(false, std::memory_order_release);
            return true;
        }
    }

    bool empty() const {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

  private:
    struct Slot {
        std::atomic<bool> busy{false};
        T value{};
    };

    static void acquire(Slot& slot) {
        for (int spins = 0;; ++spins) {
            bool expected = false;
            if (slot.busy.compare_exchange_weak(expected, true, std::memory_order_acquire)) return;
            if (spins >= 64) std::this_thread::yield();
        }
    }

    alignas(64) std::atomic<std::uint64_t> head_{0};
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    std::array<Slot, N> slots_{};
};

}  // namespace fw
