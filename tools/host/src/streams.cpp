/*
 * Backs CLAP's stream callbacks with byte vectors, moving at most one chunk per call so a plug-in
 * must loop over short reads and writes. Each stream's ctx points back at its own object, which
 * the static callbacks cast to reach their state, so the object must stay at one address while the
 * stream is in use.
 */
#include "clap_host/streams.h"

#include <algorithm>
#include <cstring>

namespace korvel_host {

// A chunk of 0 becomes 1, so every call with bytes to move makes progress.
MemoryOStream::MemoryOStream(size_t chunk) : chunk_(chunk == 0 ? 1 : chunk) {
    stream_.ctx = this;
    stream_.write = &MemoryOStream::write;
}

int64_t MemoryOStream::write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    auto* self = static_cast<MemoryOStream*>(stream->ctx);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, self->chunk_));
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    self->bytes_.insert(self->bytes_.end(), bytes, bytes + n);
    return static_cast<int64_t>(n);
}

MemoryIStream::MemoryIStream(const std::vector<uint8_t>& bytes, size_t chunk)
    : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk) {
    stream_.ctx = this;
    stream_.read = &MemoryIStream::read;
}

int64_t MemoryIStream::read(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* self = static_cast<MemoryIStream*>(stream->ctx);
    // At the end left is 0, so read returns 0 there.
    const size_t left = self->bytes_.size() - self->position_;
    const size_t n = static_cast<size_t>(std::min<uint64_t>({size, self->chunk_, left}));
    if (n > 0) std::memcpy(buffer, self->bytes_.data() + self->position_, n);
    self->position_ += n;
    return static_cast<int64_t>(n);
}

}  // namespace korvel_host
