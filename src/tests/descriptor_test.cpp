/*
 * Pins the descriptor's constants and the two audio configurations. A change to the id, version,
 * texts, features or configuration order fails here.
 */
#include "korvel/descriptor.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Descriptor, HoldsTheConstants) {
    const fw::Descriptor d = plugin_descriptor();
    EXPECT_EQ(d.id, "org.korvel-audio.tamsel-works.korvel");
    // The id is checked twice: exactly, and by its vendor and product tail.
    EXPECT_TRUE(d.id.ends_with(".tamsel-works.korvel"));
    EXPECT_EQ(d.name, "Korvel");
    EXPECT_EQ(d.vendor, "Tamsel Works");
    EXPECT_EQ(d.url, "");
    EXPECT_FALSE(d.manual_url);
    EXPECT_FALSE(d.support_url);
    EXPECT_EQ(d.version, "0.5.0");
    EXPECT_EQ(d.description, "Dynamic resonance attenuation with explicit tone protection");
    EXPECT_EQ(d.features,
              (std::vector<std::string>{"audio-effect", "compressor", "stereo", "mono"}));
}

// Index 0, stereo, is the default configuration.
TEST(Descriptor, OffersStereoThenMono) {
    const auto configs = audio_configurations();
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].main_input_channels, 2u);
    EXPECT_EQ(configs[0].main_output_channels, 2u);
    EXPECT_EQ(configs[1].main_input_channels, 1u);
    EXPECT_EQ(configs[1].main_output_channels, 1u);
    EXPECT_TRUE(configs[0].name.empty() && configs[1].name.empty());  // the framework's names
}

}  // namespace
}  // namespace korvel
