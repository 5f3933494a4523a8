#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clap_host/instance.h"
#include "clap_host/library.h"
#include "clap_host/processing.h"

// Shared set-up of the tests that drive the built korvel.clap through the host.
namespace korvel_test {

using korvel_host::Instance;
using korvel_host::ParamPoint;
using korvel_host::PluginLibrary;
using korvel_host::ProcessOptions;
using korvel_host::ProcessReport;
using korvel_host::Signal;

constexpr const char* PLUGIN_ID = "org.korvel-audio.tamsel-works.korvel";

// The numeric id the host sees for a parameter's text id.
clap_id param_id(const std::string& text);

// Noise with two steady partials, the kind of input the suppressor has something to cut in.
Signal test_signal(uint32_t channels, size_t frames, double rate, uint32_t seed = 1);

class Korvel : public testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // A new initialised instance; fails the test when there is none.
    std::unique_ptr<Instance> make(const korvel_host::HostOptions& options = {});
    std::unique_ptr<Instance> make_active(double rate, uint32_t max_frames = 4096);
    // Processes and expects nothing the conformance checks would flag.
    Signal run(Instance& instance, const Signal& input, const ProcessOptions& options);
    static void expect_clean_host(const Instance& instance);
    // Answers pending main-thread requests and expects them to die down, not to loop.
    static void expect_settled_main_thread(Instance& instance);

    static PluginLibrary* library;
};

}  // namespace korvel_test
