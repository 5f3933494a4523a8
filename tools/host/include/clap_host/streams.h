/*
 * Each object owns the clap stream record that stream() hands out, so that pointer is valid only
 * while the object lives; the output stream collects bytes into its own vector, while the input
 * stream reads from a vector it borrows.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clap_abi/stream.h"

namespace korvel_host {

// Host-side streams over memory; `chunk` limits how many bytes one call moves.
class MemoryOStream {
  public:
    explicit MemoryOStream(size_t chunk = SIZE_MAX);
    const clap_ostream_t* stream() const { return &stream_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    static int64_t write(const clap_ostream_t* stream, const void* buffer, uint64_t size);

    size_t chunk_;
    std::vector<uint8_t> bytes_;
    clap_ostream_t stream_;
};

class MemoryIStream {
  public:
    explicit MemoryIStream(const std::vector<uint8_t>& bytes, size_t chunk = SIZE_MAX);
    const clap_istream_t* stream() const { return &stream_; }
    size_t position() const { return position_; }

  private:
    static int64_t read(const clap_istream_t* stream, void* buffer, uint64_t size);

    // Held by reference: the vector passed to the constructor must outlive this stream and every
    // read made through it.
    const std::vector<uint8_t>& bytes_;
    size_t chunk_;
    size_t position_ = 0;
    clap_istream_t stream_;
};

}  // namespace korvel_host
