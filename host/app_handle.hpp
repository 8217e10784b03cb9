#pragma once
// The running application as every thread of the program sees it: the managed state, the page's events,
// toasts, the main window and the exit request, all carried by the desktop shell.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "platform/shell.hpp"

namespace vantora {

// Shows one toast; the notification module installs the real one once the identity is registered.
using ToastSender = std::function<Status(std::string_view title, std::string_view body)>;

inline constexpr std::string_view toast_unavailable_text = "Bildirim gösterilemedi: bildirim hizmeti hazır değil.";

class HostApp final : public AppHandle {
 public:
  explicit HostApp(Shell& shell) : shell_(shell) {}
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // The managed state; ends the process when none is managed yet (nothing may ask before set-up).
  AppState& state() override;
  // The managed state, or nothing before set-up has handed it over.
  AppState* try_state() const { return state_ptr_.load(std::memory_order_acquire); }
  // Hands the state over, once, on the event-loop thread. A second call ends the process.
  void manage(std::shared_ptr<AppState> state);

  void emit(std::string_view event, std::string payload_json) override;
  Status show_toast(std::string_view title, std::string_view body) override;
  void exit_app(int code) override;

  void set_toast_sender(ToastSender sender);

  // The window and event loop behind this application; any thread (the shell queues the work).
  Shell& shell() { return shell_; }

 private:
  Shell& shell_;
  std::shared_ptr<AppState> owned_state_;
  std::atomic<AppState*> state_ptr_{nullptr};
  std::mutex toast_mutex_;
  ToastSender toast_;
};

}  // namespace vantora
