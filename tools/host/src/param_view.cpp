/*
 * Mirrors the plug-in's parameters as the host sees them through output events. The constructor
 * takes a snapshot of the infos and values, and apply folds in each param value or gesture event,
 * returning a message for anything inconsistent. disagreements compares the mirror with what the
 * plug-in reports now.
 */
#include "clap_host/param_view.h"

#include <algorithm>
#include <cmath>

namespace korvel_host {

// A parameter whose value cannot be read starts at its default value, with no gesture open.
ParamView::ParamView(const Instance& instance) {
    for (const clap_param_info_t& info : instance.param_infos()) {
        entries_.push_back(
            {info, instance.param_value(info.id).value_or(info.default_value), false});
    }
}

// Linear search by id; when ids repeat, the first entry wins.
ParamView::Entry* ParamView::find(clap_id id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [id](const Entry& e) { return e.info.id == id; });
    return it == entries_.end() ? nullptr : &*it;
}

const ParamView::Entry* ParamView::find(clap_id id) const {
    return const_cast<ParamView*>(this)->find(id);
}

// Returns nullopt when the event fits and a message naming the parameter when it does not. Other
// event types are accepted and ignored.
std::optional<std::string> ParamView::apply(const OutputEventRecord& event) {
    Entry* entry = find(event.param_id);
    const std::string id = std::to_string(event.param_id);
    if (entry == nullptr) return "an event for parameter " + id + ", which the plug-in lacks";
    switch (event.type) {
        case CLAP_EVENT_PARAM_GESTURE_BEGIN:
            if (entry->gesture) return "a second gesture begin for parameter " + id;
            entry->gesture = true;
            return std::nullopt;
        case CLAP_EVENT_PARAM_GESTURE_END:
            if (!entry->gesture) return "a gesture end without a begin for parameter " + id;
            entry->gesture = false;
            return std::nullopt;
        case CLAP_EVENT_PARAM_VALUE:
            // The range test is written negated so that a NaN value also fails it; the mirror then
            // keeps its old value.
            if (!(event.value >= entry->info.min_value && event.value <= entry->info.max_value)) {
                return "a value outside the range of parameter " + id;
            }
            entry->value = event.value;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<double> ParamView::value(clap_id id) const {
    const Entry* entry = find(id);
    return entry != nullptr ? std::optional<double>(entry->value) : std::nullopt;
}

bool ParamView::in_gesture(clap_id id) const {
    const Entry* entry = find(id);
    return entry != nullptr && entry->gesture;
}

std::vector<clap_id> ParamView::open_gestures() const {
    std::vector<clap_id> out;
    for (const Entry& entry : entries_) {
        if (entry.gesture) out.push_back(entry.info.id);
    }
    return out;
}

// Values are compared with !=, so any numeric difference, or a value the plug-in will not report,
// puts the id on the list.
std::vector<clap_id> ParamView::disagreements(const Instance& instance) const {
    std::vector<clap_id> out;
    for (const Entry& entry : entries_) {
        const std::optional<double> reported = instance.param_value(entry.info.id);
        if (!reported || *reported != entry.value) out.push_back(entry.info.id);
    }
    return out;
}

}  // namespace korvel_host
