// What the runner's save-every-change design costs as the history grows: installer log lines stored per
// second (each line rewrites the whole queue in the database) and the time to serialise the queue for the
// page's poll. History jobs are finished jobs with a full log of 200 lines of 100 characters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/app_state.hpp"
#include "core/log_capture.hpp"
#include "core/records.hpp"

namespace {

using namespace vantora;

Snapshot history(std::size_t jobs) {
  Snapshot snapshot;
  const std::string line(100, 'x');
  for (std::size_t i = 0; i < jobs; ++i) {
    Job job;
    job.id = "1700000000000-" + std::to_string(i);
    job.toolId = "git";
    job.status = "succeeded";
    job.message = "Kurulum doğrulandı. Açık terminalleri yeniden başlatman gerekebilir.";
    job.logs.assign(200, line);
    job.createdAt = 1700000000000;
    job.exitCode = 0;
    job.packageId = "Git.Git";
    snapshot.jobs.push_back(std::move(job));
  }
  Job running;
  running.id = "1800000000000-0";
  running.toolId = "node";
  running.status = "installing";
  running.packageId = "OpenJS.NodeJS.LTS";
  snapshot.jobs.push_back(running);
  snapshot.active = true;
  return snapshot;
}

struct BenchState {
  std::filesystem::path folder;
  AppState state;
  explicit BenchState(std::size_t jobs) {
    folder = std::filesystem::temp_directory_path() /
             ("vantora-runner-bench-" + std::to_string(::getpid()) + "-" + std::to_string(jobs));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.db_path = folder / "kestro.sqlite3";
    state.queue = history(jobs);
  }
  ~BenchState() { std::filesystem::remove_all(folder); }
};

void BM_StoreInstallerLine(benchmark::State& bench) {
  BenchState fixture(static_cast<std::size_t>(bench.range(0)));
  const std::string line = "Downloading https://example.invalid/installer.exe  45.2 MB / 120.0 MB";
  for (auto _ : bench) {
    Status stored = append_installer_line(fixture.state, "1800000000000-0", line);
    if (!stored) bench.SkipWithError(stored.error().c_str());
  }
  bench.SetItemsProcessed(bench.iterations());
  bench.counters["queue_bytes"] = static_cast<double>(serialize_snapshot(fixture.state.queue)->size());
}
// Wall time: the save waits on the disk while the queue lock is held.
BENCHMARK(BM_StoreInstallerLine)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerializeSnapshotForPoll(benchmark::State& bench) {
  const Snapshot snapshot = history(static_cast<std::size_t>(bench.range(0)));
  std::size_t bytes = 0;
  for (auto _ : bench) {
    Result<std::string> json = serialize_snapshot(snapshot);
    bytes = json->size();
    benchmark::DoNotOptimize(bytes);
  }
  bench.counters["queue_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeSnapshotForPoll)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
