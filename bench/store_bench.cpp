// Time of one queue save (serialise, fresh connection, upsert, close) as the history grows, and of reading
// the stored row back at start-up, before the window can show anything.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/app_state.hpp"
#include "core/queue_saves.hpp"
#include "core/store.hpp"

namespace {

using namespace vantora;
namespace fs = std::filesystem;

// Times the queue store against a database file in a temporary directory. Two builders make
// histories of finished jobs: one benchmark saves such a history over and over, the other saves
// one before its timed loop and then times opening and reading it, optionally followed by a save
// through an AppState. Each benchmark reads the file size for its counters before it removes its
// directory.
Snapshot finished_jobs(int jobs, int lines) {
  Snapshot snapshot;
  for (int i = 0; i < jobs; ++i) {
    Job job;
    job.id = "job-1700000000000-" + std::to_string(i);
    job.toolId = "node";
    job.status = std::string(job_status::succeeded);
    job.message = "Kurulum doğrulandı.";
    job.createdAt = 1700000000000;
    job.exitCode = 0;
    job.packageId = "OpenJS.NodeJS.22";
    for (int l = 0; l < lines; ++l) {
      // The bar characters take three bytes each in UTF-8, so a line is far longer in bytes than
      // in characters.
      job.logs.push_back("  ██████████████████████▒▒▒▒▒▒▒▒  45.2 MB / 60.1 MB  satır " + std::to_string(l));
    }
    snapshot.jobs.push_back(std::move(job));
  }
  return snapshot;
}

void SaveSnapshot(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("vantora-store-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path db = dir / ("kestro-" + std::to_string(state.range(0)) + ".sqlite3");
  const Snapshot snapshot = finished_jobs(static_cast<int>(state.range(0)), 200);
  // Serialised once outside the timed loop, just to report the payload's length.
  const std::size_t bytes = serialize_snapshot(snapshot)->size();
  for (auto _ : state) {
    const Status saved = save_snapshot(db, snapshot);
    if (!saved.ok()) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
  }
  state.counters["payload_bytes"] = static_cast<double>(bytes);
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(db));
  fs::remove_all(dir);
}
// With 200 log lines per job, the three sizes store 2,000, 20,000 and 200,000 lines.
BENCHMARK(SaveSnapshot)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The history as the program keeps it: finished jobs whose log holds `lines` lines of 100 characters.
Snapshot history(int jobs, int lines) {
  Snapshot snapshot;
  const std::string line(100, 'x');
  for (int i = 0; i < jobs; ++i) {
    Job job;
    job.id = "1700000000000-" + std::to_string(i);
    job.toolId = "git";
    job.status = std::string(job_status::succeeded);
    job.message = "Kurulum doğrulandı. Açık terminalleri yeniden başlatman gerekebilir.";
    job.logs.assign(static_cast<std::size_t>(lines), line);
    job.createdAt = 1700000000000 + static_cast<std::uint64_t>(i);
    job.exitCode = 0;
    job.packageId = "Git.Git";
    snapshot.jobs.push_back(std::move(job));
  }
  return snapshot;
}

// Start-up's read of the stored row (open, query, read into records), then, with `save` set, the save
// every start makes right after it.
void LoadSnapshot(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("vantora-store-bench-load-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path db = dir / "kestro.sqlite3";
  const int jobs = static_cast<int>(state.range(0));
  const bool save = state.range(2) != 0;
  // The row is written before the loop, so this first save is not part of the measured time.
  if (Status saved = save_snapshot(db, history(jobs, static_cast<int>(state.range(1)))); !saved.ok()) {
    state.SkipWithError(saved.error().c_str());
  }
  for (auto _ : state) {
    Result<StoreConnection> connection = open_store(db);
    // A failed open is turned into a failed load, so the single check below handles both errors.
    Result<StoredQueue> loaded =
        connection ? load_stored_queue(*connection) : Result<StoredQueue>(Error{connection.error()});
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      break;
    }
    // Checked before the snapshot is moved into the AppState below.
    if (loaded->snapshot.jobs.size() != static_cast<std::size_t>(jobs)) state.SkipWithError("jobs lost");
    if (save) {
      AppState app;
      app.db_path = db;
      app.queue = std::move(loaded->snapshot);
      // The queue and its ledger are guarded by this mutex, so it is held across both calls.
      // Declared after `app`, the lock is released before the mutex it refers to is destroyed.
      std::lock_guard lock(app.queue_mutex);
      start_line_with_texts(app, std::move(loaded->job_texts));
      if (Status saved = store_queue_locked(app); !saved.ok()) state.SkipWithError(saved.error().c_str());
    }
  }
  state.counters["row_bytes"] = static_cast<double>(fs::file_size(db));
  fs::remove_all(dir);
}
// Args follow the order of ArgNames: range(0) is jobs, range(1) lines, range(2) save. The log text
// comes to 1000 × 200 × 100 = 20 million characters in one shape and 25000 × 20 × 100 = 50 million
// in the other.
BENCHMARK(LoadSnapshot)
    ->ArgNames({"jobs", "lines", "save"})
    ->Args({1000, 200, 0})
    ->Args({25000, 20, 0})
    ->Args({1000, 200, 1})
    ->Args({25000, 20, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
