#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clap_abi/events.h"

namespace korvel_host {

// An input event list with preallocated storage: pushing within capacity allocates nothing.
class InputEvents {
  public:
    explicit InputEvents(size_t capacity_bytes = 64 * 1024, size_t capacity_events = 1024);

    const clap_input_events_t* list() const { return &list_; }
    void clear();
    // False when the event does not fit.
    bool push(const clap_event_header_t& event);
    uint32_t size() const { return static_cast<uint32_t>(offsets_.size()); }
    // Stable: events of equal time keep their order.
    void sort_by_time();

  private:
    static uint32_t size_of(const clap_input_events_t* list);
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index);

    std::vector<std::max_align_t> storage_;
    size_t used_ = 0;
    std::vector<size_t> offsets_;
    clap_input_events_t list_;
};

// Collects what the plug-in pushes; `capacity_bytes` bounds it so pushing never allocates.
class OutputEvents {
  public:
    explicit OutputEvents(size_t capacity_bytes = 64 * 1024, size_t capacity_events = 1024);

    const clap_output_events_t* list() const { return &list_; }
    void clear();
    uint32_t size() const { return static_cast<uint32_t>(offsets_.size()); }
    const clap_event_header_t* get(uint32_t index) const;
    uint32_t refused() const { return refused_; }

  private:
    static bool try_push(const clap_output_events_t* list, const clap_event_header_t* event);

    std::vector<std::max_align_t> storage_;
    size_t used_ = 0;
    std::vector<size_t> offsets_;
    uint32_t refused_ = 0;
    clap_output_events_t list_;
};

clap_event_param_value_t param_value_event(uint32_t time, clap_id id, double value,
                                           void* cookie = nullptr);
clap_event_param_mod_t param_mod_event(uint32_t time, clap_id id, double amount,
                                       void* cookie = nullptr);

}  // namespace korvel_host
