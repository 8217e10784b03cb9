/*
 * Wires a HostApp to a FakeShell and keeps a pointer to the managed state, so a test can change
 * settings under the same mutexes that guard them.
 */
#pragma once
// A host application over the fake shell, with a managed state whose settings and queue a test sets.
#include <memory>
#include <mutex>

#include "core/app_state.hpp"
#include "host/app_handle.hpp"
#include "tests/support/fake_shell.hpp"

namespace vantora::test_support {

class HostAppFixture {
 public:
  // With managed false the pointer stays null, so no other method may be called.
  explicit HostAppFixture(bool managed = true) {
    if (!managed) return;
    auto state = std::make_shared<AppState>();
    state->background_state = std::make_shared<BackgroundState>();
    // Taken before the move, which leaves the shared pointer empty.
    state_ = state.get();
    app.manage(std::move(state));
  }

  void set_keep_running(bool on) {
    std::lock_guard lock(state_->background_state->settings_mutex);
    state_->background_state->settings.keepRunning = on;
  }
  void set_active(bool active) {
    std::lock_guard lock(state_->queue_mutex);
    state_->queue.active = active;
  }
  bool check_requested() {
    std::lock_guard lock(state_->background_state->check_requested_mutex);
    return state_->background_state->check_requested;
  }
  AppState& state() { return *state_; }

  // Declared before app, which is built from it and destroyed first.
  FakeShell shell;
  HostApp app{shell};

 private:
  AppState* state_ = nullptr;
};

}  // namespace vantora::test_support
