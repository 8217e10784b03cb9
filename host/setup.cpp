#include "host/setup.hpp"

#include <array>

#include "base/path_text.hpp"
#include "core/preferences.hpp"
#include "core/queue_saves.hpp"
#include "core/queue_text.hpp"
#include "core/store.hpp"
#include "platform/error_text.hpp"
#include <mutex>
#include <system_error>
#include <utility>

namespace vantora {

namespace {

bool is_interrupted_status(const std::string& status) {
  static constexpr std::array<std::string_view, 4> interrupted = {
      job_status::queued, job_status::prechecking, job_status::installing, job_status::verifying};
  for (std::string_view candidate : interrupted) {
    if (status == candidate) return true;  // byte for byte, case-sensitive
  }
  return false;
}

// A store's failure as start-up reports it: which store of which file, then the store's own text (which
// keeps its prefix, such as "Geçmiş verisi okunamadı: ").
std::string store_failure(std::string_view store, const std::filesystem::path& db_path, const std::string& text) {
  return std::string(store) + " (" + path_text(db_path) + "): " + text;
}

Status create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error{path_text(folder) + ": " + system_error_text(error)};
  return {};
}

}  // namespace

std::size_t repair_interrupted_jobs(Snapshot& snapshot) {
  std::size_t repaired = 0;
  for (Job& job : snapshot.jobs) {
    if (!is_interrupted_status(job.status)) continue;
    job.status = std::string(job_status::needs_attention);
    job.message = std::string(interrupted_job_message);
    ++repaired;
  }
  snapshot.active = false;
  snapshot.cancelRequested = false;
  return repaired;
}

SetupSteps default_setup_steps() {
  SetupSteps steps;
  steps.resolve_folders = [] { return resolve_app_folders(app_identifier); };
  steps.load_stored_queue = [](const std::filesystem::path& db_path) -> Result<StoredQueue> {
    Result<StoreConnection> connection = open_store(db_path);
    if (!connection.ok()) return Error{connection.error()};
    return load_stored_queue(connection.value());
  };
  steps.load_preferences = [](const std::filesystem::path& db_path) { return load_preferences(db_path); };
  steps.store_queue = [](AppState& state) { return store_queue_locked(state); };
  return steps;
}

Status setup_app(HostApp& app, const SetupSteps& steps) {
  Result<AppFolders> folders = steps.resolve_folders();
  if (!folders.ok()) return Error{folders.error()};
  if (Status made = create_folder(folders->data); !made.ok()) return made;
  if (Status made = create_folder(folders->cache); !made.ok()) return made;

  const std::filesystem::path db_path = folders->data / database_file_name;
  // A stored queue the reader refuses ends start-up here, before anything could rewrite its row.
  Result<StoredQueue> stored = steps.load_stored_queue(db_path);
  if (!stored.ok()) return Error{store_failure(history_store_name, db_path, stored.error())};
  StoredQueue loaded = std::move(stored.value());
  // Only unfinished jobs are repaired, and only finished jobs' texts are kept, so every kept text still
  // matches its job.
  repair_interrupted_jobs(loaded.snapshot);

  Result<std::shared_ptr<BackgroundState>> background = steps.load_preferences(db_path);
  if (!background.ok()) return Error{store_failure(preferences_store_name, db_path, background.error())};

  auto state = std::make_shared<AppState>();
  state->db_path = db_path;
  state->cache_dir = folders->cache;
  state->background_state = std::move(background.value());
  state->queue = std::move(loaded.snapshot);

  {
    // Written on every start, also when nothing needed repair.
    std::lock_guard lock(state->queue_mutex);
    start_line_with_texts(*state, std::move(loaded.job_texts));
    if (Status saved = steps.store_queue(*state); !saved.ok()) {
      return Error{store_failure(history_store_name, db_path, saved.error())};
    }
  }

  app.manage(std::move(state));
  if (!steps.setup_tray) return {};
  return steps.setup_tray(app);
}

}  // namespace vantora
