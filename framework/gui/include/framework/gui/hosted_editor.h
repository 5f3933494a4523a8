/*
 * Adapts an `Editor` to the plug-in framework's `PluginEditor` interface by forwarding each call
 * to the editor's `EditorWindow`. `open` reports the platform's failure text, or null on success.
 * The const queries reach the window through a private accessor, because `Editor` only offers a
 * non-const `window()`.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/gui/editor.h"
#include "framework/plugin_editor.h"

namespace fw::gui {

// An `Editor` as the plug-in framework embeds it.
template <class State>
class HostedEditor final : public PluginEditor {
  public:
    // Hands everything to `Editor`, which keeps the state behind its lock and wraps each callback
    // to run with exclusive access.
    HostedEditor(std::shared_ptr<EditorWindowState> window_state, State state,
                 typename Editor<State>::Callback build, typename Editor<State>::Callback update,
                 typename Editor<State>::Callback closing = {})
        : editor_(std::move(window_state), std::move(state), std::move(build), std::move(update),
                  std::move(closing)) {}

    Editor<State>& editor() { return editor_; }

    // A null result means the window opened; otherwise it is the platform's fixed error text.
    const char* open(std::uintptr_t parent) override { return editor_.window().open(parent).error; }
    void close() override { editor_.window().close(); }
    bool is_open() const override { return window().is_open(); }
    void set_visible(bool visible) override { editor_.window().set_visible(visible); }
    int fd() const override { return window().fd(); }
    void on_fd() override { editor_.window().on_fd(); }
    void on_timer() override { editor_.window().on_timer(); }
    void set_scale(double s) override { editor_.window().set_scale(s); }
    double scale() const override { return window().scale(); }
    WindowSize pixel_size() const override { return window().pixel_size(); }
    void set_size(WindowSize points) override { editor_.window().set_size(points); }
    void set_host_resize(std::function<bool(std::uint32_t, std::uint32_t)> ask) override {
        editor_.window().set_host_resize(std::move(ask));
    }

  private:
    // Casting away const only to reach `Editor::window()`; the const overrides use the result
    // solely for read-only queries.
    const EditorWindow& window() const { return const_cast<Editor<State>&>(editor_).window(); }

    Editor<State> editor_;
};

}  // namespace fw::gui
