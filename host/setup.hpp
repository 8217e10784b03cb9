#pragma once
// The set-up hook: runs once on the event-loop thread after the main window exists and before anything
// else is delivered. It makes the folders, restores the stored queue (repairing jobs an earlier process
// left unfinished), loads the preferences, builds and saves the one application state, hands it over and
// starts the tray, the notification identity and the scheduler. The first failure ends start-up.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "core/records.hpp"
#include "core/stored_queue.hpp"
#include "host/app_handle.hpp"
#include "platform/shell.hpp"

namespace vantora {

inline constexpr std::string_view app_identifier = "com.kestro.desktop";
inline constexpr std::string_view database_file_name = "kestro.sqlite3";
// How start-up names the two stores of the database in its failure texts.
inline constexpr std::string_view history_store_name = "geçmiş deposu";
inline constexpr std::string_view preferences_store_name = "tercihler deposu";
inline constexpr std::string_view interrupted_job_message =
    "Önceki oturum yarıda kaldı. Yeniden denemeden önce sistem taraması yapılacak.";

// Marks every job left exactly "queued", "prechecking", "installing" or "verifying" as "needs_attention"
// with the interrupted-job message (logs and everything else kept), then clears `active` and
// `cancelRequested`. Returns how many jobs were marked.
std::size_t repair_interrupted_jobs(Snapshot& snapshot);

// The steps set-up takes from other modules; tests replace the folder lookup and the tray.
struct SetupSteps {
  std::function<Result<AppFolders>()> resolve_folders;
  // Opens the database at the path and reads the stored queue (the empty queue without a row), with the
  // texts of its finished jobs as the row holds them.
  std::function<Result<StoredQueue>(const std::filesystem::path& db_path)> load_stored_queue;
  std::function<Result<std::shared_ptr<BackgroundState>>(const std::filesystem::path& db_path)> load_preferences;
  // Stores the repaired queue; the caller holds the queue lock.
  std::function<Status(AppState&)> store_queue;
  // The tray, the notification identity (whose failure is only recorded) and the scheduler thread.
  std::function<Status(HostApp&)> setup_tray;
};

// The program's steps: the shell's folders for the identifier, the store, the preferences, the tray.
SetupSteps default_setup_steps();

Status setup_app(HostApp& app, const SetupSteps& steps);

}  // namespace vantora
