#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "framework/editor_window_state.h"
#include "framework/gui/context.h"
#include "framework/gui/editor_window.h"

namespace fw::gui {

// The editor object: a user state kept behind a reader-writer lock for the life of the
// instance, a build callback run on each opening, an update callback run every frame and a
// closing callback run as the window closes, each with exclusive access to the state.
template <class State>
class Editor {
  public:
    using Callback = std::function<void(Context&, State&)>;

    Editor(std::shared_ptr<EditorWindowState> window_state, State state, Callback build,
           Callback update, Callback closing = {})
        : shared_(std::make_shared<Shared>(std::move(state))),
          window_(std::move(window_state), locked(shared_, std::move(build)),
                  locked(shared_, std::move(update)), locked(shared_, std::move(closing))) {}

    EditorWindow& window() { return window_; }

    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(shared_->mutex);
        return std::forward<F>(f)(std::as_const(shared_->state));
    }
    template <class F>
    decltype(auto) write(F&& f) {
        std::unique_lock lock(shared_->mutex);
        return std::forward<F>(f)(shared_->state);
    }

  private:
    struct Shared {
        explicit Shared(State s) : state(std::move(s)) {}
        mutable std::shared_mutex mutex;
        State state;
    };

    static EditorWindow::Callback locked(std::shared_ptr<Shared> shared, Callback f) {
        return [shared = std::move(shared), f = std::move(f)](Context& ctx) {
            std::unique_lock lock(shared->mutex);
            if (f) f(ctx, shared->state);
        };
    }

    std::shared_ptr<Shared> shared_;
    EditorWindow window_;
};

}  // namespace fw::gui
