#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clap_abi/params.h"
#include "clap_host/instance.h"
#include "clap_host/processing.h"

namespace korvel_host {

// The host's own view of every parameter, kept from the plug-in's parameter events as a host
// keeps it for its display and automation: the last value and whether a gesture is open.
// Main thread.
class ParamView {
  public:
    // Every parameter the instance lists, at the value it reports now.
    explicit ParamView(const Instance& instance);

    // Takes one event in; the text of the plug-in's fault when the event breaks the rules (no
    // such parameter, a value out of range, a gesture begun twice or ended unbegun).
    std::optional<std::string> apply(const OutputEventRecord& event);

    std::optional<double> value(clap_id id) const;
    bool in_gesture(clap_id id) const;
    // Gestures begun and not ended.
    std::vector<clap_id> open_gestures() const;
    // Parameters whose value the plug-in reports differently from this view.
    std::vector<clap_id> disagreements(const Instance& instance) const;

  private:
    struct Entry {
        clap_param_info_t info;
        double value;
        bool gesture;
    };
    Entry* find(clap_id id);
    const Entry* find(clap_id id) const;

    std::vector<Entry> entries_;
};

}  // namespace korvel_host
