// Time of one queue save (serialise, fresh connection, upsert, close) as the history grows: the runner and
// the log readers save after every status change and every stored output line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/store.hpp"

namespace {

using namespace vantora;
namespace fs = std::filesystem;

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
BENCHMARK(SaveSnapshot)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
