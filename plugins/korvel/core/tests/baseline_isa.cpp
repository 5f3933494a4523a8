// Linked in place of the processor check, so that a test binary runs every kernel in the
// baseline instruction set whatever this processor has.
#include "dsp/cpu_features.h"

namespace dsp {

Isa cpu_isa() {
    return Isa::baseline;
}

}  // namespace dsp
