#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/editor_window_state.h"
#include "framework/gui_context.h"
#include "framework/param.h"
#include "framework/plugin_editor.h"
#include "framework/state.h"

namespace fw {

// What the host reads before it creates an instance.
struct Descriptor {
    std::string id;
    std::string name;
    std::string vendor;
    std::string url;
    std::optional<std::string> manual_url;
    std::optional<std::string> support_url;
    std::string version;  // also the saved state's "version"
    std::string description;
    std::vector<std::string> features;
};

// One audio-ports configuration: a main input and a main output. Without a name of its own the
// framework calls it "Mono", "Stereo" or "N channels", and its ports "Input" and "Output".
struct AudioConfig {
    std::uint32_t main_input_channels = 2;  // 0: no main input
    std::uint32_t main_output_channels = 2;
    std::string name;
};

struct BufferConfig {
    float sample_rate = 0.0f;  // the host's rate in single precision
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;
};

// Collects what initialize reports; the framework announces a changed latency afterwards.
class InitContext {
  public:
    void set_latency(std::uint32_t samples) { latency_ = samples; }
    std::optional<std::uint32_t> latency() const { return latency_; }

  private:
    std::optional<std::uint32_t> latency_;
};

// The host's output channels for one piece of a block, already holding the input.
struct Buffer {
    float* const* channels = nullptr;
    std::uint32_t channel_count = 0;
    std::uint32_t frames = 0;
};

enum class ProcessStatus : std::uint8_t {
    Normal,     // the host may stop calling once the output is quiet
    KeepAlive,  // keep calling, even on silence
    Error,
};

// What the framework drives for each instance. All calls but the field and list queries come
// under the plug-in mutex; threads are those of the host calls they answer.
class Plugin {
  public:
    virtual ~Plugin() = default;

    // Taken once, right after construction; the parameters live as long as the plug-in.
    virtual ParamList parameter_list() = 0;
    virtual Fields save_fields() const = 0;
    virtual void load_fields(const Fields& fields) = 0;

    // Activation, and again after a state load once activated; false keeps the previous state.
    virtual bool initialize(const AudioConfig& audio, const BufferConfig& buffer,
                            InitContext& context) = 0;
    virtual ProcessStatus process(Buffer& buffer) = 0;
    virtual void reset() = 0;

    // The editor window record, when the plug-in has an editor; a load resizes an open window.
    virtual std::shared_ptr<EditorWindowState> editor_window() const { return nullptr; }
    // Called once after creation with the context through which its editor edits parameters.
    virtual void set_gui_context(std::shared_ptr<GuiContext> context) { (void)context; }
    // The editor, made once right after `set_gui_context`; none means no "clap.gui".
    virtual std::unique_ptr<PluginEditor> editor() { return nullptr; }
};

// Everything the entry needs to offer one plug-in.
struct PluginExport {
    Descriptor (*descriptor)();
    std::vector<AudioConfig> (*audio_configs)();
    std::unique_ptr<Plugin> (*create)();
};

}  // namespace fw
