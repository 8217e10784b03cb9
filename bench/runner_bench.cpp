// What the job history costs as it grows: installer log lines stored per second (lines go into memory and
// are written together once per interval), how long the queue lock is held per line, and the core's time
// for a poll: the whole queue, nothing changed, or one changed job. History jobs are finished jobs with a
// log of 200 lines of 100 characters (20 lines at 25,000 jobs, a 60 MB history).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/log_capture.hpp"
#include "core/queue_saves.hpp"
#include "core/records.hpp"

namespace {

using namespace vantora;
using Clock = std::chrono::steady_clock;

constexpr const char* running_job = "1800000000000-0";

Snapshot history(std::size_t jobs, std::size_t lines) {
  Snapshot snapshot;
  const std::string line(100, 'x');
  for (std::size_t i = 0; i < jobs; ++i) {
    Job job;
    job.id = "1700000000000-" + std::to_string(i);
    job.toolId = "git";
    job.status = "succeeded";
    job.message = "Kurulum doğrulandı. Açık terminalleri yeniden başlatman gerekebilir.";
    job.logs.assign(lines, line);
    job.createdAt = 1700000000000;
    job.exitCode = 0;
    job.packageId = "Git.Git";
    snapshot.jobs.push_back(std::move(job));
  }
  Job running;
  running.id = running_job;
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
  BenchState(std::size_t jobs, std::size_t lines) {
    folder = std::filesystem::temp_directory_path() /
             ("vantora-runner-bench-" + std::to_string(::getpid()) + "-" + std::to_string(jobs));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.db_path = folder / "kestro.sqlite3";
    state.queue = history(jobs, lines);
    std::lock_guard lock(state.queue_mutex);
    (void)store_queue_locked(state);
  }
  ~BenchState() { std::filesystem::remove_all(folder); }
};

std::string poll(AppState& state, std::optional<std::string> since, bool finished_logs = true) {
  std::promise<std::string> reply;
  request_snapshot(state, SnapshotAsk{std::move(since), finished_logs}, [&](Result<std::string> text) { reply.set_value(text.value()); });
  return reply.get_future().get();
}

std::string revision_of(const std::string& reply) {
  return nlohmann::json::parse(reply)["revision"].get<std::string>();
}

// One iteration: a stream of lines as fast as a log reader can take them, the run's saver writing them once
// per interval, and what is left written before the iteration ends.
void BM_StoreInstallerLines(benchmark::State& bench) {
  BenchState fixture(static_cast<std::size_t>(bench.range(0)), static_cast<std::size_t>(bench.range(1)));
  const std::string line = "Downloading https://example.invalid/installer.exe  45.2 MB / 120.0 MB";
  constexpr int burst = 50000;
  double append_ns_total = 0;
  double append_ns_max = 0;
  std::uint64_t writes = 0;
  for (auto _ : bench) {
    LineSaver saver(fixture.state, 1);
    std::thread saving([&saver] { saver.run(); });
    const std::uint64_t writes_before = fixture.state.queue_writer.writes;
    for (int i = 0; i < burst; ++i) {
      const auto started = Clock::now();
      Status stored = append_installer_line(fixture.state, running_job, line);
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - started).count();
      append_ns_total += ns;
      append_ns_max = std::max(append_ns_max, ns);
      if (!stored) bench.SkipWithError(stored.error().c_str());
      saver.line_stored();
    }
    saver.reader_ended();
    saving.join();
    if (Status flushed = store_unsaved_queue(fixture.state); !flushed) bench.SkipWithError(flushed.error().c_str());
    writes += fixture.state.queue_writer.writes - writes_before;
  }
  const double lines = static_cast<double>(bench.iterations()) * burst;
  bench.SetItemsProcessed(static_cast<std::int64_t>(lines));
  bench.counters["append_us_mean"] = append_ns_total / lines / 1000.0;
  bench.counters["append_us_max"] = append_ns_max / 1000.0;
  bench.counters["writes_per_burst"] = static_cast<double>(writes) / static_cast<double>(bench.iterations());
  bench.counters["last_write_ms"] = static_cast<double>(fixture.state.queue_writer.last_write_ns) / 1e6;
}
BENCHMARK(BM_StoreInstallerLines)
    ->Args({0, 200})
    ->Args({1000, 200})
    ->Args({25000, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The queue lock's hold when a save takes the queue's text (kept texts of the history plus the live job).
void BM_TakeQueueTextUnderLock(benchmark::State& bench) {
  BenchState fixture(static_cast<std::size_t>(bench.range(0)), static_cast<std::size_t>(bench.range(1)));
  for (auto _ : bench) {
    std::lock_guard lock(fixture.state.queue_mutex);
    Job* live = change_job(fixture.state, running_job);  // the live job changes between saves
    if (live->logs.size() >= max_installer_log_entries) live->logs.erase(live->logs.begin());
    live->logs.push_back("satır");
    Result<QueueText> text = take_queue_text(fixture.state);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TakeQueueTextUnderLock)->Args({1000, 200})->Args({25000, 20})->Unit(benchmark::kMicrosecond);

// A poll's core time. Mode 0: the whole queue (no revision); 1: unchanged since the page's revision;
// 2: one job changed since it; 3: the page's first read, the whole queue without the finished jobs' logs.
void BM_SnapshotReply(benchmark::State& bench) {
  BenchState fixture(static_cast<std::size_t>(bench.range(0)), static_cast<std::size_t>(bench.range(1)));
  const int mode = static_cast<int>(bench.range(2));
  std::size_t bytes = 0;
  std::string held = revision_of(poll(fixture.state, std::string()));
  for (auto _ : bench) {
    if (mode == 2) {
      bench.PauseTiming();
      (void)append_installer_line(fixture.state, running_job, "Extracting part.bin");
      bench.ResumeTiming();
    }
    const std::string reply = mode == 3   ? poll(fixture.state, std::string(), false)
                              : mode == 0 ? poll(fixture.state, std::nullopt)
                                          : poll(fixture.state, held);
    bytes = reply.size();
    if (mode == 2) {
      bench.PauseTiming();
      held = revision_of(reply);
      bench.ResumeTiming();
    }
    benchmark::DoNotOptimize(bytes);
  }
  bench.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotReply)
    ->ArgNames({"jobs", "lines", "mode"})
    ->Args({0, 200, 0})
    ->Args({1000, 200, 0})
    ->Args({1000, 200, 1})
    ->Args({1000, 200, 2})
    ->Args({25000, 20, 0})
    ->Args({25000, 20, 1})
    ->Args({25000, 20, 2})
    ->Args({25000, 20, 3})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
