#include "log_exp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/cpu_features.h"
#include "engine_test_util.h"

namespace korvel {
namespace {

float correctly_rounded_log10(float x) {
    return static_cast<float>(std::log10(static_cast<long double>(x)));
}

float correctly_rounded_exp10(float y) {
    return static_cast<float>(std::pow(10.0L, static_cast<long double>(y)));
}

// Over a dense sweep of the engine's range it matches the correctly rounded value, allowing a
// last-bit difference only where long double itself cannot decide.
TEST(LogExp, Log10IsCorrectlyRounded) {
    std::vector<float> x;
    for (float v = 1e-30f; v < 1e12f; v *= 1.0001f) x.push_back(v);
    for (float v : {1.0f, 10.0f, 100.0f, 0.1f, 2.0f, 1.41421354f, 1.41421366f}) x.push_back(v);
    int off = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float scalar = log10_of(x[i]);
        const float want = correctly_rounded_log10(x[i]);
        if (scalar != want) {
            ++off;
            ASSERT_EQ(std::nextafter(scalar, want), want) << x[i];
        }
    }
    EXPECT_LE(off, 2) << "of " << x.size();
    EXPECT_EQ(log10_of(1.0f), 0.0f);
    EXPECT_EQ(log10_of(1000.0f), 3.0f);
}

// Units in the last place between two finite floats of one sign.
long ulps_apart(float a, float b) {
    std::int32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return std::labs(static_cast<long>(x) - static_cast<long>(y));
}

// The single-precision forms stay within 1 ulp (the logarithm) and 2 ulp (the power) of the
// correctly rounded value, are exact where the result is, and their array forms and kernels
// give the scalar forms' values bit for bit.
TEST(LogExp, SingleFormsAreFaithful) {
    std::vector<float> x;
    for (float v = 1e-30f; v < 1e12f; v *= 1.0001f) x.push_back(v);
    for (float v : {1.0f, 10.0f, 100.0f, 0.1f, 2.0f, 1.41421354f, 1.41421366f}) x.push_back(v);
    std::vector<float> y;
    for (float v = -37.0f; v < 37.0f; v += 0.000731f) y.push_back(v);
    for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -16.0f}) y.push_back(v);
    std::vector<float> out(std::max(x.size(), y.size()));

    log10_single(x.data(), out.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float scalar = log10_single(x[i]);
        ASSERT_EQ(std::memcmp(&scalar, &out[i], sizeof scalar), 0) << x[i];
        ASSERT_LE(ulps_apart(scalar, correctly_rounded_log10(x[i])), 1) << x[i];
    }
    exp10_single(y.data(), out.data(), y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const float scalar = exp10_single(y[i]);
        ASSERT_EQ(std::memcmp(&scalar, &out[i], sizeof scalar), 0) << y[i];
        ASSERT_LE(ulps_apart(scalar, correctly_rounded_exp10(y[i])), 2) << y[i];
    }
    EXPECT_EQ(log10_single(1.0f), 0.0f);
    EXPECT_EQ(log10_single(1000.0f), 3.0f);
    EXPECT_EQ(exp10_single(0.0f), 1.0f);
    EXPECT_EQ(exp10_single(-0.0f), 1.0f);
    EXPECT_EQ(exp10_single(2.0f), 100.0f);

    auto check = [&](auto kernel, const std::vector<float>& in, float (*scalar)(float)) {
        const std::size_t done = kernel(in.data(), out.data(), in.size());
        EXPECT_GE(done + 16, in.size());
        for (std::size_t i = 0; i < done; ++i) {
            const float want = scalar(in[i]);
            ASSERT_EQ(std::memcmp(&want, &out[i], sizeof want), 0) << in[i];
        }
    };
    check(log10_single_sse2, x, log10_single);
    check(exp10_single_sse2, y, exp10_single);
    if (dsp::cpu_has_avx2()) {
        check(log10_single_avx2, x, log10_single);
        check(exp10_single_avx2, y, exp10_single);
    }
    if (dsp::cpu_has_avx512()) {
        check(log10_single_avx512, x, log10_single);
        check(exp10_single_avx512, y, exp10_single);
    }
}

}  // namespace
}  // namespace korvel
