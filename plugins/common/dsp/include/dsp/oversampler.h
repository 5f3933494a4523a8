#pragma once

#include <cstddef>
#include <vector>

namespace dsp {

// One half-band FIR stage: its taps and a history twice as long, for a driver that writes each
// sample twice and so always reads the taps' span contiguously.
struct HalfbandStage {
    std::vector<float> kernel;
    std::vector<float> history;
    std::size_t position = 0;
};

// 4x oversampler of four half-band stages: up1 (63 taps) and up2 (23) with gain 2, down1 (23)
// and down2 (63) with gain 1, all Kaiser beta 9.
struct Oversampler {
    HalfbandStage up1;
    HalfbandStage up2;
    HalfbandStage down1;
    HalfbandStage down2;
    std::size_t counter = 0;

    static Oversampler create();
    Oversampler() : Oversampler(create()) {}

    // Clears every history, position and the counter; the kernels stay.
    void reset();

  private:
    Oversampler(HalfbandStage u1, HalfbandStage u2, HalfbandStage d1, HalfbandStage d2);
};

}  // namespace dsp
