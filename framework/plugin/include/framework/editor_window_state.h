#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace fw {

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The editor window's size, a size the resize handle asked for, and whether a window is open.
// Shared by the plug-in, its saved state and the window; every field is atomic because the
// audio thread reads the open flag while the main thread changes the rest.
class EditorWindowState {
  public:
    EditorWindowState(std::uint32_t width, std::uint32_t height) : size_(pack({width, height})) {}

    WindowSize size() const { return unpack(size_.load(std::memory_order_acquire)); }
    void set_size(WindowSize s) { size_.store(pack(s), std::memory_order_release); }

    void request_size(WindowSize s) { requested_.store(pack(s), std::memory_order_release); }
    // Takes the pending request, if any, leaving none.
    std::optional<WindowSize> take_requested_size() {
        const std::uint64_t v = requested_.exchange(kNone, std::memory_order_acq_rel);
        if (v == kNone) return std::nullopt;
        return unpack(v);
    }

    bool is_open() const { return open_.load(std::memory_order_acquire); }
    void set_open(bool open) { open_.store(open, std::memory_order_release); }

  private:
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    static std::uint64_t pack(WindowSize s) { return (std::uint64_t{s.width} << 32) | s.height; }
    static WindowSize unpack(std::uint64_t v) {
        return {static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v)};
    }

    std::atomic<std::uint64_t> size_;
    std::atomic<std::uint64_t> requested_{kNone};
    std::atomic<bool> open_{false};
};

}  // namespace fw
