/*
 * Builds a four-stage oversampler, two half-band stages up and two down, and clears it. Each
 * kernel comes from kaiser_halfband and is rescaled to a chosen DC gain, and each stage has a
 * zeroed history twice the kernel's length.
 */
#include "dsp/oversampler.h"

#include <algorithm>
#include <utility>

#include "dsp/kaiser.h"

namespace dsp {

namespace {

constexpr float I0_OF_BETA = 1093.5884f;  // bessel_i0(9)

// Rescales the taps so they sum to gain, which fixes the DC gain whatever I0_OF_BETA divides by.
// For example, a kernel summing to 0.5 with gain 2 has every tap multiplied by 4.
HalfbandStage make_stage(std::size_t centre, float gain) {
    HalfbandStage stage;
    stage.kernel = kaiser_halfband(centre, I0_OF_BETA);
    float sum = 0.0f;
    for (const float tap : stage.kernel) sum += tap;
    const float scale = gain / sum;
    for (float& tap : stage.kernel) tap *= scale;
    stage.history.assign(2 * stage.kernel.size(), 0.0f);
    return stage;
}

}  // namespace

Oversampler::Oversampler(HalfbandStage u1, HalfbandStage u2, HalfbandStage d1, HalfbandStage d2)
    : up1(std::move(u1)), up2(std::move(u2)), down1(std::move(d1)), down2(std::move(d2)) {}

Oversampler Oversampler::create() {
    // Centres 31 and 11 give 63 and 23 taps; the down stages use them in reverse order. Up stages
    // sum to 2, down stages to 1.
    HalfbandStage u1 = make_stage(31, 2.0f);
    HalfbandStage u2 = make_stage(11, 2.0f);
    HalfbandStage d1 = make_stage(11, 1.0f);
    HalfbandStage d2 = make_stage(31, 1.0f);
    return Oversampler(std::move(u1), std::move(u2), std::move(d1), std::move(d2));
}

void Oversampler::reset() {
    for (HalfbandStage* stage : {&up1, &up2, &down1, &down2}) {
        std::fill(stage->history.begin(), stage->history.end(), 0.0f);
        stage->position = 0;
    }
    counter = 0;
}

}  // namespace dsp
