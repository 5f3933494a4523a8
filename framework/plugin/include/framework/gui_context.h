#pragma once

#include "framework/param.h"

namespace fw {

// How an editor changes parameters: each call is queued for the audio thread, which applies the
// value and reports gesture begin, value and end to the host in order. Main thread only.
// Values are the host's double-precision normalised ones, so a plain value comes back exact.
class GuiContext {
  public:
    virtual ~GuiContext() = default;
    virtual void begin_set_parameter(const Param& param) = 0;
    virtual void set_parameter_normalized(const Param& param, double normalized) = 0;
    virtual void end_set_parameter(const Param& param) = 0;
};

}  // namespace fw
