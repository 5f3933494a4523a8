#pragma once

#include "korvel/settings.h"

namespace korvel {

// Knee width in dB: 1 for Hard, 6 for Soft.
float knee_width_db(Knee knee);

// dB of cut per dB above the threshold; ratio 20 stands for infinity and gives 1.5.
float ratio_slope(float ratio);

// The static cut in dB for a bump y dB above the threshold: a quadratic knee around 0, then
// the ratio's slope, limited to depth.
float static_cut_db(float y, Knee knee, float ratio, float depth);

}  // namespace korvel
