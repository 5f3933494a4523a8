/*
 * Fixed-capacity event queues that carry events to and from a CLAP plug-in without allocating once
 * they are built. Each queue copies events into a buffer of max_align_t words and keeps a list of
 * start offsets. The constructors size both, and clear resets them between blocks. The CLAP list
 * structs point their callbacks at static members, with ctx set back to the object.
 */
#include "clap_host/events.h"

#include <cstring>

namespace korvel_host {
namespace {

// Rounds up to whole aligned words so that each copied event starts aligned. With 16-byte words, a
// 40-byte event takes 3.
size_t words_for(size_t bytes) {
    return (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
}

}  // namespace

InputEvents::InputEvents(size_t capacity_bytes, size_t capacity_events)
    : storage_(words_for(capacity_bytes)) {
    // push refuses once offsets_ reaches this reserved capacity, so push_back never reallocates.
    offsets_.reserve(capacity_events);
    list_.ctx = this;
    list_.size = &InputEvents::size_of;
    list_.get = &InputEvents::get;
}

void InputEvents::clear() {
    used_ = 0;
    offsets_.clear();
}

bool InputEvents::push(const clap_event_header_t& event) {
    const size_t words = words_for(event.size);
    // An event smaller than its header is refused, as is one that doesn't fit in the words or
    // offset slots left. Nothing is copied in either case.
    if (event.size < sizeof(clap_event_header_t)) return false;
    if (used_ + words > storage_.size() || offsets_.size() == offsets_.capacity()) return false;
    std::memcpy(&storage_[used_], &event, event.size);
    offsets_.push_back(used_);
    used_ += words;
    return true;
}

void InputEvents::sort_by_time() {
    // Insertion sort: stable, in place, and allocation-free on the audio thread.
    auto time_of = [this](size_t offset) {
        return reinterpret_cast<const clap_event_header_t*>(&storage_[offset])->time;
    };
    for (size_t i = 1; i < offsets_.size(); ++i) {
        const size_t moving = offsets_[i];
        size_t j = i;
        // The strict > keeps events with equal times in the order they were pushed. Only offsets
        // move; the event bytes stay where they were copied.
        for (; j > 0 && time_of(offsets_[j - 1]) > time_of(moving); --j) {
            offsets_[j] = offsets_[j - 1];
        }
        offsets_[j] = moving;
    }
}

uint32_t InputEvents::size_of(const clap_input_events_t* list) {
    return static_cast<const InputEvents*>(list->ctx)->size();
}

const clap_event_header_t* InputEvents::get(const clap_input_events_t* list, uint32_t index) {
    const auto* self = static_cast<const InputEvents*>(list->ctx);
    // An out-of-range index returns nullptr rather than reading past the list.
    if (index >= self->offsets_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(&self->storage_[self->offsets_[index]]);
}

OutputEvents::OutputEvents(size_t capacity_bytes, size_t capacity_events)
    : storage_(words_for(capacity_bytes)) {
    offsets_.reserve(capacity_events);
    list_.ctx = this;
    list_.try_push = &OutputEvents::try_push;
}

void OutputEvents::clear() {
    used_ = 0;
    offsets_.clear();
    // refused_ counts the try_push calls turned away since the last clear.
    refused_ = 0;
}

const clap_event_header_t* OutputEvents::get(uint32_t index) const {
    if (index >= offsets_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(&storage_[offsets_[index]]);
}

bool OutputEvents::try_push(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto* self = static_cast<OutputEvents*>(list->ctx);
    const size_t words = words_for(event->size);
    // These are the same limits as InputEvents::push. A refusal returns false to the plug-in and
    // is counted.
    if (event->size < sizeof(clap_event_header_t) || self->used_ + words > self->storage_.size() ||
        self->offsets_.size() == self->offsets_.capacity()) {
        ++self->refused_;
        return false;
    }
    std::memcpy(&self->storage_[self->used_], event, event->size);
    self->offsets_.push_back(self->used_);
    self->used_ += words;
    return true;
}

clap_event_param_value_t param_value_event(uint32_t time, clap_id id, double value, void* cookie) {
    clap_event_param_value_t event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.cookie = cookie;
    // In CLAP, -1 in note_id, port_index, channel and key is the wildcard, so the event is not
    // tied to one note, port or channel.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

clap_event_param_mod_t param_mod_event(uint32_t time, clap_id id, double amount, void* cookie) {
    clap_event_param_mod_t event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    event.param_id = id;
    event.cookie = cookie;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.amount = amount;
    return event;
}

}  // namespace korvel_host
