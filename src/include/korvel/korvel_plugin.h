#pragma once

#include <cstdint>
#include <memory>

#include "framework/plugin.h"
#include "korvel/editor_link.h"
#include "korvel/korvel_params.h"
#include "korvel/suppressor.h"

namespace korvel {

// The plug-in instance the framework drives: parameters in, engine in the middle, snapshots out.
class KorvelPlugin final : public fw::Plugin {
  public:
    KorvelPlugin();

    fw::ParamList parameter_list() override { return params_->parameter_list(); }
    fw::Fields save_fields() const override { return params_->save_fields(); }
    void load_fields(const fw::Fields& fields) override { params_->load_fields(fields); }

    // A new engine for the rate and the main input's channels with the current settings;
    // a refusal changes nothing.
    bool initialize(const fw::AudioConfig& audio, const fw::BufferConfig& buffer,
                    fw::InitContext& context) override;
    fw::ProcessStatus process(fw::Buffer& buffer) override;
    void reset() override;

    std::shared_ptr<fw::EditorWindowState> editor_window() const override {
        return params_->editor_window;
    }
    void set_gui_context(std::shared_ptr<fw::GuiContext> context) override {
        gui_context_ = std::move(context);
    }
    // The editor object with its EditorState, made once for the instance's life.
    std::unique_ptr<fw::PluginEditor> editor() override;

    const std::shared_ptr<KorvelParams>& params() const { return params_; }
    const std::shared_ptr<EditorLink>& link() const { return link_; }
    const Suppressor* suppressor() const { return suppressor_.get(); }
    std::uint64_t sample_counter() const { return sample_counter_; }
    std::uint64_t snapshot_interval() const { return snapshot_interval_; }

  private:
    std::unique_ptr<Suppressor> suppressor_;
    std::shared_ptr<KorvelParams> params_;
    std::shared_ptr<EditorLink> link_;
    std::shared_ptr<fw::GuiContext> gui_context_;
    std::uint64_t sample_counter_ = 0;
    std::uint64_t snapshot_interval_ = 1600;
};

}  // namespace korvel
