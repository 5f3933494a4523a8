#pragma once

#include "korvel/settings.h"

namespace korvel {

// The Hard knee also halves the attack time, to no less than 0.5 ms.
float effective_attack_ms(Knee knee, float attack_ms);

// Tone-guard protection of a point whose bump height is note_height relative to the pitch and
// fixed_height at its fixed frequency: full when the first exceeds the second by 60 % of the
// larger (at least 1 dB), none at 20 % or less.
float tone_protection(float note_height, float fixed_height, float tone_guard);

}  // namespace korvel
