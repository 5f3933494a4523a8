// Linked in place of the processor check, so that a test binary runs every kernel in the
// baseline instruction set whatever this processor has.
#include "dsp/cpu_features.h"

namespace dsp {

bool cpu_has_avx2() {
    return false;
}

}  // namespace dsp
