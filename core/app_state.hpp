#pragma once
// The one shared, changing state of the running program and the handle every thread reaches it by.
//
// Lock order, for the only paths that nest locks:
//   update_status  ->  queue  ->  exit_after_current
//   queue  ->  queue_writer (admission and clearing write while they hold the queue)
// Every other path holds one lock at a time. The queue's text is taken while `queue` is held and written
// after it is released, in the order the texts were taken (core/queue_saves.hpp); both
// "updates-changed" events of a check are sent while `update_status` is held, so event sinks must never
// block on the main thread.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/queue_saves.hpp"
#include "core/records.hpp"
#include "core/settings.hpp"

namespace vantora {

struct BackgroundState {
  std::mutex settings_mutex;
  Settings settings;

  // Its `updates` are the known updates: the list the page shows, and the one plans and the runner check
  // an upgrade against.
  std::mutex update_status_mutex;
  UpdateStatus update_status;

  std::mutex notified_mutex;
  std::set<std::string> notified;  // update keys "packageId@availableVersion" already announced

  // The scheduler waits on `wake` with `check_requested_mutex`. `settings_generation` counts settings
  // changes so a change made while the scheduler is busy is never lost; both are guarded by
  // `check_requested_mutex`, and the scheduler waits only while the counter is what it last saw.
  std::condition_variable wake;
  std::mutex check_requested_mutex;
  bool check_requested = false;
  std::uint64_t settings_generation = 0;
};

struct AppState {
  std::filesystem::path db_path;
  std::filesystem::path cache_dir;
  std::shared_ptr<BackgroundState> background_state;

  std::mutex queue_mutex;
  Snapshot queue;
  QueueLedger queue_ledger;  // guarded by queue_mutex: revisions and kept texts of the queue
  QueueWriter queue_writer;

  std::mutex version_cache_mutex;
  std::map<std::string, std::vector<std::string>> version_cache;

  std::mutex winget_lock;

  std::mutex exit_after_current_mutex;
  bool exit_after_current = false;
};

// Copies taken under the field's own lock, each lock held alone.
UpdateStatus get_update_status(AppState& state);
std::vector<UpdateRecord> copy_known_updates(AppState& state);  // the update status's list
// Records a failed registration of the notification identity until the next completed update check.
void record_notification_error(AppState& state, std::string text);

// What the core needs of the running application. The desktop host implements it over the shell; tests
// implement it with fakes. Every member may be called from any thread and must not block on the main thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual AppState& state() = 0;
  // Sends a named event with a JSON payload ("null" for none) to the page.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Shows a toast; a click shows the main window and emits "navigate-updates". Returns the failure text.
  virtual Status show_toast(std::string_view title, std::string_view body) = 0;
  // Ends the event loop and the process with this exit code.
  virtual void exit_app(int code) = 0;
};

}  // namespace vantora
