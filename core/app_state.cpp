/*
 * Gives access to the update status, which is shared between threads, under its own mutex. Callers
 * get copies rather than references, so they can go on using the result after the lock is
 * released.
 */
#include "core/app_state.hpp"

namespace vantora {

UpdateStatus get_update_status(AppState& state) {
  BackgroundState& background = *state.background_state;
  std::lock_guard lock(background.update_status_mutex);
  return background.update_status;
}

std::vector<UpdateRecord> copy_known_updates(AppState& state) {
  BackgroundState& background = *state.background_state;
  std::lock_guard lock(background.update_status_mutex);
  return background.update_status.updates;
}

void record_notification_error(AppState& state, std::string text) {
  BackgroundState& background = *state.background_state;
  std::lock_guard lock(background.update_status_mutex);
  background.update_status.notificationError = std::move(text);
}

}  // namespace vantora
