// Cost of reading the embedded catalog and of writing and reading the queue as JSON.
#include <benchmark/benchmark.h>

#include <string>

#include "core/catalog.hpp"
#include "core/records.hpp"

namespace {

using namespace vantora;

// Builds the same snapshot for the same arguments, so runs can be compared. Jobs differ only in
// the number ending their id, and their log lines only in the trailing number.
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
    job.action = JobAction::upgrade;
    job.targetVersion = "22.3.0";
    job.packageId = "OpenJS.NodeJS.22";
    for (int l = 0; l < lines; ++l) {
      // The bar characters take three bytes each in UTF-8, so a line holds far more bytes than
      // characters, and the JSON code is measured on multi-byte text.
      job.logs.push_back("  ██████████████████████▒▒▒▒▒▒▒▒  45.2 MB / 60.1 MB  satır " + std::to_string(l));
    }
    snapshot.jobs.push_back(std::move(job));
  }
  return snapshot;
}

void LoadCatalog(benchmark::State& state) {
  for (auto _ : state) {
    // The result lives inside the loop, so freeing the tools is timed as well.
    auto tools = load_catalog();
    benchmark::DoNotOptimize(tools);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * embedded_catalog_json.size()));
}
BENCHMARK(LoadCatalog)->Unit(benchmark::kMicrosecond);

void SerializeSnapshot(benchmark::State& state) {
  const Snapshot snapshot = finished_jobs(static_cast<int>(state.range(0)), 200);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = serialize_snapshot(snapshot);
    // Noted inside the loop because the text is gone after it; the snapshot does not change
    // between iterations.
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
// With 200 lines per job, the largest case holds 200,000 log lines.
BENCHMARK(SerializeSnapshot)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void DeserializeSnapshot(benchmark::State& state) {
  // Serialized once before the loop, so only reading is timed.
  const std::string text = serialize_snapshot(finished_jobs(static_cast<int>(state.range(0)), 200)).value();
  for (auto _ : state) {
    auto snapshot = deserialize_snapshot(text);
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["json_bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DeserializeSnapshot)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
