/*
 * Builds a deterministic test recording and measures its level at a given frequency.
 * make_demo_signal sums a band-limited sawtooth, adds seeded noise per channel, and runs each
 * channel through two resonant peaking filters. It then normalizes and fades the result into
 * interleaved float samples. level_db_at estimates one frequency's amplitude by averaging windowed
 * single-bin DFTs over half-overlapping blocks.
 */
#include "demo_signal.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace demo {
namespace {

// xorshift64*: the same noise on every machine and library.
struct Noise {
    std::uint64_t state;
    // Each step shifts the state three times and multiplies. The top 53 bits then become a double
    // in [0, 1), mapped to [-1, 1). A zero state would stay zero.
    double next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t x = state * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(x >> 11) * 0x1p-53 * 2.0 - 1.0;
    }
};

// Audio-EQ-cookbook peaking filter, double precision.
struct Peak {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    // a is the linear amplitude for half the gain in dB, so 20 dB gives a = 10^0.5 ≈ 3.16. alpha
    // sets the bandwidth from q. Every coefficient is divided by a0 so the leading denominator
    // term is 1, and a1 equals b1 for this filter shape.
    Peak(double rate, double hz, double q, double gain_db) {
        const double a = std::pow(10.0, gain_db / 40.0);
        const double w = 2.0 * std::numbers::pi * hz / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        b0 = (1.0 + alpha * a) / a0;
        b1 = -2.0 * std::cos(w) / a0;
        b2 = (1.0 - alpha * a) / a0;
        a1 = b1;
        a2 = (1.0 - alpha / a) / a0;
    }
    // Transposed direct form II: z1 and z2 carry the state between calls, so each Peak must see
    // one channel's samples in order.
    double run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

constexpr double TONE_HZ = 130.8128;  // C3
constexpr double RESONANCE_Q = 20.0;
constexpr double RESONANCE_GAIN_DB = 20.0;

}  // namespace

dsp::WavData make_demo_signal() {
    const double rate = DEMO_RATE;
    const auto frames = static_cast<std::size_t>(DEMO_SECONDS * rate);
    // The fade length of 10 ms in frames, for example 441 at 44.1 kHz.
    const double fade = 0.01 * rate;

    std::vector<double> tone(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        double saw = 0.0;  // band-limited: harmonics below 20 kHz only
        // Adds harmonics k = 1 to 152, since 152 × 130.8128 ≈ 19883.5 and 153 would give about
        // 20014.4. Each harmonic has amplitude 1/k.
        for (int k = 1; k * TONE_HZ < 20000.0; ++k) {
            saw += std::sin(2.0 * std::numbers::pi * k * TONE_HZ * n / rate) / k;
        }
        tone[n] = 0.1 * saw;
    }

    std::vector<double> mixed(frames * DEMO_CHANNELS);
    double peak = 0.0;
    for (std::size_t c = 0; c < DEMO_CHANNELS; ++c) {
        // Seeds differ by the channel index, so channels get different noise while every run gets
        // the same noise.
        Noise noise{0x9E3779B97F4A7C15ull + c};
        // Both filters are built fresh per channel so that no filter state carries over from one
        // channel into the next.
        Peak low(rate, RESONANCE_HZ[0], RESONANCE_Q, RESONANCE_GAIN_DB);
        Peak high(rate, RESONANCE_HZ[1], RESONANCE_Q, RESONANCE_GAIN_DB);
        for (std::size_t n = 0; n < frames; ++n) {
            const double x = high.run(low.run(tone[n] + 0.08 * noise.next()));
            mixed[n * DEMO_CHANNELS + c] = x;
            // peak is the largest magnitude over all channels, so a single scale keeps their
            // relative levels.
            peak = std::max(peak, std::fabs(x));
        }
    }

    // Peak at -6 dBFS, with 10 ms fades so the file starts and ends without a click.
    dsp::WavData wav;
    wav.sample_rate = DEMO_RATE;
    wav.channels = DEMO_CHANNELS;
    wav.samples.resize(mixed.size());
    // 0.5 of full scale is about -6 dBFS, since 20 log10 0.5 ≈ -6.02.
    const double scale = 0.5 / peak;
    for (std::size_t n = 0; n < frames; ++n) {
        // edge ramps from 0 at the first and last frames to 1 after fade frames. With fade at 441,
        // frame 220 gets about 0.499.
        const double edge = std::min(static_cast<double>(std::min(n, frames - 1 - n)) / fade, 1.0);
        for (std::size_t c = 0; c < DEMO_CHANNELS; ++c) {
            const std::size_t i = n * DEMO_CHANNELS + c;
            wav.samples[i] = static_cast<float>(mixed[i] * scale * edge);
        }
    }
    return wav;
}

double level_db_at(const dsp::WavData& wav, double hz, double skip_seconds) {
    constexpr std::size_t N = 8192;
    // A zero channel count or zero sample rate is clamped to 1 to avoid dividing by zero.
    const std::size_t channels = std::max<std::size_t>(wav.channels, 1);
    const std::size_t frames = wav.samples.size() / channels;
    const double rate = std::max<double>(wav.sample_rate, 1.0);
    std::vector<std::complex<double>> kernel(N);
    double window_sum = 0.0;
    for (std::size_t n = 0; n < N; ++n) {
        // Hann window times a complex exponential at hz, so a block's dot product with the kernel
        // picks out its component at hz. window_sum comes to N / 2 for this window and later
        // undoes its gain.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / N);
        kernel[n] = std::polar(w, -2.0 * std::numbers::pi * hz * n / rate);
        window_sum += w;
    }
    double power = 0.0;
    std::size_t count = 0;
    // Blocks start skip_seconds in, step by N / 2 and must fit entirely. Fewer than N frames after
    // the skip yields no blocks and -INFINITY.
    for (auto start = static_cast<std::size_t>(skip_seconds * rate); start + N <= frames;
         start += N / 2) {
        for (std::size_t c = 0; c < channels; ++c) {
            std::complex<double> sum = 0.0;
            for (std::size_t n = 0; n < N; ++n) {
                sum += kernel[n] * static_cast<double>(wav.samples[(start + n) * channels + c]);
            }
            power += std::norm(sum);
            ++count;
        }
    }
    if (count == 0) return -INFINITY;
    // A sine of amplitude a gives |sum| = a * window_sum / 2.
    const double amplitude = 2.0 * std::sqrt(power / static_cast<double>(count)) / window_sum;
    return 20.0 * std::log10(std::max(amplitude, 1e-30));
}

}  // namespace demo
