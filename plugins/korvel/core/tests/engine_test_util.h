/*
 * Shared test helpers. One builds a Suppressor and applies settings to it. Two seeded noise
 * generators repeat the same sample sequence on every run, so engines fed from equal seeds see
 * identical input.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "korvel/suppressor.h"
#include "suppressor_state.h"

namespace korvel::testing {

inline std::unique_ptr<Suppressor> make_engine(float rate, std::uint32_t channels,
                                               const Settings& settings = Settings{}) {
    auto made = Suppressor::create(rate, channels);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and so
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(made.ok()) << made.error();
    auto engine = std::move(made.value());
    EXPECT_TRUE(engine->apply_settings(settings).ok());
    return engine;
}

// Deterministic white noise in -1..1.
struct Noise {
    std::uint32_t state = 0x12345678u;
    float next() {
        // A 32-bit linear congruential step; the multiply and add wrap modulo 2³².
        state = state * 1664525u + 1013904223u;
        // Takes the top 24 bits and divides by 2²³, which gives 0 up to just under 2; shifting by
        // -1 maps this to -1 up to just under 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Deterministic pink noise (about -3 dB per octave).
struct PinkNoise {
    Noise white;
    float b0 = 0, b1 = 0, b2 = 0;
    float next() {
        const float w = white.next();
        // Three one-pole low-passes of the same white sample with different decays, plus a direct
        // white term, sum to the falling spectrum; 0.05 scales the sum down.
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        return (b0 + b1 + b2 + w * 0.1848f) * 0.05f;
    }
};

}  // namespace korvel::testing
