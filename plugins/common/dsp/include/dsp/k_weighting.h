#pragma once

namespace dsp {

// A second-order section in double precision; the field order is part of the record.
struct Biquad64 {
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
};

// The ITU-R BS.1770 loudness pre-filter: a high shelf of about +4 dB, then a high-pass near 38 Hz.
struct KWeighting {
    Biquad64 shelf;
    Biquad64 high_pass;
};

// Recomputed for any rate; a rate of 0 gives non-finite coefficients.
KWeighting k_weighting(float sample_rate);

}  // namespace dsp
