/*
 * Passes calls from the program's threads on to the desktop shell and guards the two things set
 * later, the state and the toast sender.
 */
#include "host/app_handle.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vantora {

AppState& HostApp::state() {
  AppState* state = try_state();
  if (state == nullptr) {
    std::fputs("vantora: application state used before set-up\n", stderr);
    std::abort();
  }
  return *state;
}

void HostApp::manage(std::shared_ptr<AppState> state) {
  if (state == nullptr || owned_state_ != nullptr) {
    std::fputs("vantora: application state handed over twice\n", stderr);
    std::abort();
  }
  owned_state_ = std::move(state);
  // Stored after the owner is set: a thread that sees the pointer also sees the finished state.
  state_ptr_.store(owned_state_.get(), std::memory_order_release);
}

void HostApp::emit(std::string_view event, std::string payload_json) {
  shell_.emit(std::string(event), std::move(payload_json));
}

Status HostApp::show_toast(std::string_view title, std::string_view body) {
  ToastSender toast;
  {
    // Copied under the lock, called outside it, so a slow toast does not hold up set_toast_sender.
    std::lock_guard lock(toast_mutex_);
    toast = toast_;
  }
  if (!toast) return Error{std::string(toast_unavailable_text)};
  return toast(title, body);
}

void HostApp::exit_app(int code) { shell_.request_exit(code); }

void HostApp::set_toast_sender(ToastSender sender) {
  std::lock_guard lock(toast_mutex_);
  toast_ = std::move(sender);
}

}  // namespace vantora
