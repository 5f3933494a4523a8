#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "korvel/suppressor.h"
#include "suppressor_state.h"

namespace korvel::testing {

inline std::unique_ptr<Suppressor> make_engine(float rate, std::uint32_t channels,
                                               const Settings& settings = Settings{}) {
    auto made = Suppressor::create(rate, channels);
    EXPECT_TRUE(made.ok()) << made.error();
    auto engine = std::move(made.value());
    EXPECT_TRUE(engine->apply_settings(settings).ok());
    return engine;
}

// Deterministic white noise in -1..1.
struct Noise {
    std::uint32_t state = 0x12345678u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

}  // namespace korvel::testing
