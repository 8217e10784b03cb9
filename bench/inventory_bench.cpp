// What reading WinGet's output costs, by machine size, and what a scan adds to the WinGet and node.exe runs
// it waits for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/catalog.hpp"
#include "core/inventory.hpp"
#include "core/winget.hpp"
#include "core/winget_output.hpp"

namespace vantora {
namespace {

// `count` installed packages: every tenth one a catalog package, the rest other software.
std::vector<std::pair<std::string, std::string>> machine(std::size_t count) {
  // The catalog supplies the ids that the matching code should find among the filler, so the
  // matches grow with the machine until the catalog is used up.
  std::vector<Tool> tools = load_catalog().value();
  std::vector<std::pair<std::string, std::string>> packages;
  for (std::size_t i = 0; i < count; ++i) {
    // Package 0 takes the first catalog tool, package 10 the second with version "1.10.0", and so
    // on. Once the tools run out, the tenth places get filler packages too, so `count` is met for
    // a catalog of any size.
    if (i % 10 == 0 && i / 10 < tools.size()) {
      packages.emplace_back(tools[i / 10].packageId, "1." + std::to_string(i) + ".0");
    } else {
      // The running number keeps each id unique while the vendor part repeats after 97: package 98
      // becomes "Vendor1.Package.Number98" with version "98.0.1".
      packages.emplace_back("Vendor" + std::to_string(i % 97) + ".Package.Number" + std::to_string(i),
                            std::to_string(i) + ".0.1");
    }
  }
  return packages;
}

std::string export_text(std::size_t count) {
  // Starting from an explicit array keeps the list an empty array, not null, when `count` is 0.
  // The ordered type writes members in the order given here, with the schema first.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [id, version] : machine(count)) list.push_back({{"PackageIdentifier", id}, {"Version", version}});
  nlohmann::ordered_json document{{"$schema", "https://aka.ms/winget-packages.schema.2.0.json"},
                                  {"Sources", {{{"Packages", list}, {"SourceDetails", {{"Name", "winget"}}}}}}};
  return document.dump(1, '\t');
}

// Builds the text table that WinGet prints, with a header, a dashed line and one row per package.
// With `upgrades` set, rows also fill the last column and a summary line ends the text.
std::string table_text(std::size_t count, bool upgrades) {
  std::string text = "Name                           Id                                        Version      Available\r\n";
  text += std::string(100, '-') + "\r\n";
  for (const auto& [id, version] : machine(count)) {
    std::string row = "Some Package Name              " + id;
    // Pads the row to column 73, where the version starts. A row of 51 characters grows to 73,
    // while one of 80 grows to 81, so even a long id is followed by a space and stays a token of
    // its own.
    row.resize(std::max<std::size_t>(row.size() + 1, 73), ' ');
    row += version + "      " + (upgrades ? "9." + version : std::string()) + "\r\n";
    text += row;
  }
  if (upgrades) text += std::to_string(count) + " upgrades available.\r\n";
  return text;
}

// Text and catalog are made before the loop, so only parsing, the channel lookup and the matching
// are timed.
void BM_ExportParseAndMatch(benchmark::State& state) {
  const std::string text = export_text(static_cast<std::size_t>(state.range(0)));
  const std::vector<Tool> tools = load_catalog().value();
  for (auto _ : state) {
    Result<std::vector<ExportedPackage>> packages = parse_export_json(text);
    std::size_t found = 0;
    for (const Tool& tool : tools) found += match_catalog_packages(tool_channels(tool), *packages).size();
    // Handing the sum to the library keeps the compiler from dropping the work as unused.
    benchmark::DoNotOptimize(found);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
// The argument is the package count; steps of ten show whether the cost grows in line with it.
BENCHMARK(BM_ExportParseAndMatch)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_ListTableParse(benchmark::State& state) {
  const std::string text = table_text(static_cast<std::size_t>(state.range(0)), false);
  const std::vector<Tool> tools = load_catalog().value();
  for (auto _ : state) {
    bool ok = has_table_separator(text);
    // The table is split into tokens once and shared by the tools, so the loop below measures the
    // matching per tool, not repeated splitting.
    TableTokens table = tokenize_table(text);
    std::size_t found = 0;
    for (const Tool& tool : tools) found += parse_inventory_lines(tool_channels(tool), table).size();
    benchmark::DoNotOptimize(found + ok);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ListTableParse)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_UpgradeTableParse(benchmark::State& state) {
  const std::string text = table_text(static_cast<std::size_t>(state.range(0)), true);
  const std::vector<Tool> tools = load_catalog().value();
  for (auto _ : state) benchmark::DoNotOptimize(parse_upgrade_table(tools, text).size());
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_UpgradeTableParse)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A scan whose child runs answer at once from memory: the scan's own work (file write, read, parse,
// matching, deletion, catalog loads).
void BM_ScanOwnCost(benchmark::State& state) {
  const std::string text = export_text(static_cast<std::size_t>(state.range(0)));
  // The process id keeps two bench processes running at once out of each other's files.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vantora-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  AppState app;
  app.cache_dir = folder;
  // Stands in for the child processes. The node command gets a version line; any other command is
  // taken for the export and has its file written. The text is captured by reference, so it must
  // outlive the runner.
  ChildRunner canned = [&text](const ChildCommand& command) -> Result<CapturedRun> {
    if (command.program == node_program) return CapturedRun{"v20.11.1\r\n", "", 0};
    // The export command must carry its output path as the third argument; at() throws if it has
    // fewer. The stream is a temporary, closed at the end of this statement, so the file is
    // complete before the runner returns.
    std::ofstream(command.args.at(2), std::ios::binary) << text;
    return CapturedRun{"", "", 0};
  };
  for (auto _ : state) benchmark::DoNotOptimize(scan_inventory(app, canned).ok());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScanOwnCost)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same machine through the simulator: the whole scan, and the simulator's two runs alone.
class SimulatedMachine {
 public:
  // Writes the machine's state to a file and points the environment at it, so this must run before
  // a child process starts. Keep one object alive at a time: the folder is named by the process id
  // alone, and the variables belong to the whole process.
  explicit SimulatedMachine(std::size_t count) {
    folder_ = std::filesystem::temp_directory_path() / ("vantora-bench-sim-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    nlohmann::ordered_json installed = nlohmann::ordered_json::array();
    for (const auto& [id, version] : machine(count)) {
      installed.push_back({{"id", id}, {"name", id}, {"version", version}, {"scope", "machine"}, {"source", "winget"}});
    }
    nlohmann::ordered_json sim{{"wingetVersion", "v1.9.25200"}, {"nodeVersion", "v20.11.1"},
                               {"installed", installed},        {"sourcePackages", nlohmann::ordered_json::array()},
                               {"faults", nlohmann::ordered_json::array()}};
    std::ofstream(folder_ / "state.json") << sim.dump();
    setenv("WINGET_SIM_STATE", (folder_ / "state.json").c_str(), 1);
    setenv("WINGET_SIM_LOG", (folder_ / "log.jsonl").c_str(), 1);
    const char* path = std::getenv("PATH");
    // The simulator's folder goes in front of PATH, so its programs are found before installed
    // ones of the same name. setenv copies its arguments, which is why temporaries will do here.
    setenv("PATH", (std::string(VANTORA_SIM_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  // Removes the files only; the environment variables keep their values until the next object sets
  // them.
  ~SimulatedMachine() { std::filesystem::remove_all(folder_); }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

void BM_ScanThroughSimulator(benchmark::State& state) {
  SimulatedMachine sim(static_cast<std::size_t>(state.range(0)));
  AppState app;
  app.cache_dir = sim.folder();
  // No runner is passed, unlike in BM_ScanOwnCost, so the time includes starting real processes.
  for (auto _ : state) benchmark::DoNotOptimize(scan_inventory(app).ok());
}
BENCHMARK(BM_ScanThroughSimulator)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The baseline for BM_ScanThroughSimulator: the same kind of machine and the two commands, one
// after the other, without the scan around them.
void BM_SimulatorRunsAlone(benchmark::State& state) {
  SimulatedMachine sim(static_cast<std::size_t>(state.range(0)));
  ChildCommand export_command = winget_command();
  export_command.args = winget_export_args((sim.folder() / "export.json").string());
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_captured(export_command).ok());
    benchmark::DoNotOptimize(run_captured(node_version_command()).ok());
  }
}
BENCHMARK(BM_SimulatorRunsAlone)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantora
