#pragma once

#include "korvel/korvel_params.h"
#include "korvel/settings.h"

namespace korvel {

// The engine's control record from the current parameter values, with only the band limits'
// order repaired. Reads atomics; never fails or allocates.
Settings read_settings(const KorvelParams& params);

}  // namespace korvel
