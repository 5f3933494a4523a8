#pragma once

#include <atomic>
#include <cstdint>

#include "framework/overwrite_queue.h"
#include "korvel/snapshot.h"

namespace korvel {

// The lock-free channel between the audio thread and the editor, besides the parameters.
struct alignas(128) EditorLink {
    // Filled by the audio thread (the oldest dropped when full), emptied by the editor.
    fw::OverwriteQueue<Snapshot, 3> snapshots;
    // Raised on every successful initialisation and every reset.
    std::atomic<std::uint64_t> generation{0};
    // DELTA listening, written by the editor every frame; cleared by initialisation and reset.
    std::atomic<std::uint8_t> delta_listen{0};
};

}  // namespace korvel
