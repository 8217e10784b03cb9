#pragma once
// Test fixture for anything that runs winget.exe or node.exe: a private temp folder with a simulator
// state file and invocation log, the simulator first on PATH, and helpers to script the machine, read
// back what the simulator did, and hold a verb at a gate file.
//
//   vantora::test_support::WingetSim sim;                       // empty machine
//   sim.state().installed.push_back(sim_installed("Git.Git", "2.44.0"));
//   sim.state().sourcePackages.push_back(sim_source("Git.Git", {"2.45.1", "2.44.0"}));
//   auto gate = sim.add_gate("install");                   // install waits until sim.open_gate(gate)
//   sim.write();                                           // after every change to state()
//   ... run the code under test ...
//   EXPECT_EQ(sim.invocations_of("install").size(), 1u);
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_system.hpp"

namespace vantora::test_support {

inline constexpr std::uint32_t kSimNoApplicationsFound = 0x8A150014;
inline constexpr std::uint32_t kSimRebootRequiredToFinish = 0x8A150109;
inline constexpr std::uint32_t kSimPackageAlreadyInstalled = 0x8A150061;
inline constexpr std::uint32_t kSimUpdateNotApplicable = 0x8A15002B;

struct SimInstalled {
  std::string id;
  std::string name;
  std::string version;
  std::string scope = "machine";
  std::string source = "winget";  // "" = not correlated with the winget source
};

struct SimSourcePackage {
  std::string id;
  std::string name;
  std::vector<std::string> versions;  // newest first
  std::string defaultScope = "machine";
};

struct SimInstallerOutput {
  int lines = 0;
  int intervalMs = 0;
  std::string stderrMode = "none";  // "none", "interleaved", "only"
  bool progress = false;
  bool invalidUtf8 = false;
  int longLineBytes = 0;
  bool noFinalNewline = false;
  int holdAfter = 0;                    // after this many numbered lines the installer waits...
  std::optional<std::string> holdGate;  // ...while this file exists (see WingetSim::make_gate_file)
};

// verb: export, list, upgrade-list, scope-probe, show, install, upgrade, uninstall, version, node.
struct SimFault {
  std::string verb;
  std::optional<std::string> packageId;
  std::optional<std::uint32_t> exitCode;
  std::optional<std::string> stdoutText;
  std::optional<std::string> stderrText;
  std::optional<std::string> exportContent;
  int delayMs = 0;
  std::optional<std::string> gate;
  std::optional<int> uses;
  std::optional<bool> effect;
  std::optional<SimInstallerOutput> installerOutput;
  int lingerMs = 0;                       // the run leaves a process holding its output pipes open...
  std::optional<std::string> lingerGate;  // ...and while this file exists
  std::int64_t extraOutputBytes = 0;      // a query prints this many filler bytes first
};

struct SimQuirks {
  bool spinner = false;
  int bom = 0;
  bool sourceColumn = false;
  bool truncate = false;
};

struct SimState {
  std::string wingetVersion = "v1.9.25200";
  std::optional<std::string> nodeVersion;
  std::vector<SimInstalled> installed;
  std::vector<SimSourcePackage> sourcePackages;
  SimQuirks quirks;
  SimInstallerOutput installerOutput;
  std::vector<SimFault> faults;
};

inline SimInstalled sim_installed(std::string id, std::string version, std::string scope = "machine",
                                  std::string name = {}) {
  if (name.empty()) name = id;
  return SimInstalled{std::move(id), std::move(name), std::move(version), std::move(scope), "winget"};
}

inline SimSourcePackage sim_source(std::string id, std::vector<std::string> versions, std::string name = {}) {
  if (name.empty()) name = id;
  return SimSourcePackage{std::move(id), std::move(name), std::move(versions), "machine"};
}

inline SimFault sim_fault(std::string verb, std::uint32_t exit_code) {
  SimFault f;
  f.verb = std::move(verb);
  f.exitCode = exit_code;
  return f;
}

// One run of the simulator as the invocation log tells it; `end` is empty while it still runs.
struct SimInvocation {
  long pid = 0;
  std::vector<std::string> argv;
  std::string verb;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;
  std::optional<std::uint32_t> exitCode;
};

namespace detail {

template <class T>
std::optional<T> opt(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

inline nlohmann::ordered_json output_json(const SimInstallerOutput& o) {
  nlohmann::ordered_json j{{"lines", o.lines},         {"intervalMs", o.intervalMs},
                           {"stderrMode", o.stderrMode}, {"progress", o.progress},
                           {"invalidUtf8", o.invalidUtf8}, {"longLineBytes", o.longLineBytes},
                           {"noFinalNewline", o.noFinalNewline}};
  if (o.holdGate) {
    j["holdAfter"] = o.holdAfter;
    j["holdGate"] = *o.holdGate;
  }
  return j;
}

inline SimInstallerOutput output_from(const nlohmann::json& j) {
  SimInstallerOutput o;
  o.lines = j.value("lines", 0);
  o.intervalMs = j.value("intervalMs", 0);
  o.stderrMode = j.value("stderrMode", std::string("none"));
  o.progress = j.value("progress", false);
  o.invalidUtf8 = j.value("invalidUtf8", false);
  o.longLineBytes = j.value("longLineBytes", 0);
  o.noFinalNewline = j.value("noFinalNewline", false);
  o.holdAfter = j.value("holdAfter", 0);
  o.holdGate = opt<std::string>(j, "holdGate");
  return o;
}

}  // namespace detail

inline nlohmann::ordered_json to_json(const SimState& s) {
  nlohmann::ordered_json j;
  j["wingetVersion"] = s.wingetVersion;
  j["nodeVersion"] = s.nodeVersion ? nlohmann::ordered_json(*s.nodeVersion) : nlohmann::ordered_json(nullptr);
  j["installed"] = nlohmann::ordered_json::array();
  for (const auto& p : s.installed) {
    j["installed"].push_back(
        {{"id", p.id}, {"name", p.name}, {"version", p.version}, {"scope", p.scope}, {"source", p.source}});
  }
  j["sourcePackages"] = nlohmann::ordered_json::array();
  for (const auto& p : s.sourcePackages) {
    j["sourcePackages"].push_back(
        {{"id", p.id}, {"name", p.name}, {"versions", p.versions}, {"defaultScope", p.defaultScope}});
  }
  j["quirks"] = {{"spinner", s.quirks.spinner},
                 {"bom", s.quirks.bom},
                 {"sourceColumn", s.quirks.sourceColumn},
                 {"truncate", s.quirks.truncate}};
  j["installerOutput"] = detail::output_json(s.installerOutput);
  j["faults"] = nlohmann::ordered_json::array();
  for (const auto& f : s.faults) {
    nlohmann::ordered_json e{{"verb", f.verb}};
    if (f.packageId) e["packageId"] = *f.packageId;
    if (f.exitCode) e["exitCode"] = *f.exitCode;
    if (f.stdoutText) e["stdout"] = *f.stdoutText;
    if (f.stderrText) e["stderr"] = *f.stderrText;
    if (f.exportContent) e["exportContent"] = *f.exportContent;
    if (f.delayMs) e["delayMs"] = f.delayMs;
    if (f.gate) e["gate"] = *f.gate;
    if (f.uses) e["uses"] = *f.uses;
    if (f.effect) e["effect"] = *f.effect;
    if (f.installerOutput) e["installerOutput"] = detail::output_json(*f.installerOutput);
    if (f.lingerMs) e["lingerMs"] = f.lingerMs;
    if (f.lingerGate) e["lingerGate"] = *f.lingerGate;
    if (f.extraOutputBytes) e["extraOutputBytes"] = f.extraOutputBytes;
    j["faults"].push_back(std::move(e));
  }
  return j;
}

inline SimState sim_state_from_json(const nlohmann::json& j) {
  SimState s;
  s.wingetVersion = j.value("wingetVersion", s.wingetVersion);
  s.nodeVersion = detail::opt<std::string>(j, "nodeVersion");
  for (const auto& e : j.value("installed", nlohmann::json::array())) {
    s.installed.push_back({e.at("id").get<std::string>(), e.value("name", std::string()),
                           e.value("version", std::string()), e.value("scope", std::string("machine")),
                           e.value("source", std::string("winget"))});
  }
  for (const auto& e : j.value("sourcePackages", nlohmann::json::array())) {
    s.sourcePackages.push_back({e.at("id").get<std::string>(), e.value("name", std::string()),
                                e.value("versions", std::vector<std::string>{}),
                                e.value("defaultScope", std::string("machine"))});
  }
  if (auto q = j.find("quirks"); q != j.end()) {
    s.quirks = {q->value("spinner", false), q->value("bom", 0), q->value("sourceColumn", false),
                q->value("truncate", false)};
  }
  if (auto o = j.find("installerOutput"); o != j.end()) s.installerOutput = detail::output_from(*o);
  for (const auto& e : j.value("faults", nlohmann::json::array())) {
    SimFault f;
    f.verb = e.at("verb").get<std::string>();
    f.packageId = detail::opt<std::string>(e, "packageId");
    f.exitCode = detail::opt<std::uint32_t>(e, "exitCode");
    f.stdoutText = detail::opt<std::string>(e, "stdout");
    f.stderrText = detail::opt<std::string>(e, "stderr");
    f.exportContent = detail::opt<std::string>(e, "exportContent");
    f.delayMs = e.value("delayMs", 0);
    f.gate = detail::opt<std::string>(e, "gate");
    f.uses = detail::opt<int>(e, "uses");
    f.effect = detail::opt<bool>(e, "effect");
    if (auto o = e.find("installerOutput"); o != e.end()) f.installerOutput = detail::output_from(*o);
    f.lingerMs = e.value("lingerMs", 0);
    f.lingerGate = detail::opt<std::string>(e, "lingerGate");
    f.extraOutputBytes = e.value("extraOutputBytes", std::int64_t{0});
    s.faults.push_back(std::move(f));
  }
  return s;
}

class WingetSim {
 public:
  // Makes the folder (under the test's temporary folder, or under `base`), writes `initial`, points
  // WINGET_SIM_STATE / WINGET_SIM_LOG at it and puts the simulator first on PATH. The previous
  // environment comes back in the destructor.
  explicit WingetSim(SimState initial = {}, const std::filesystem::path& base = {}) : state_(std::move(initial)) {
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    for (auto& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    }
    dir_ = (base.empty() ? std::filesystem::path(::testing::TempDir()) : base) /
           ("vantora-sim-" + std::to_string(process_id()) + "-" + std::to_string(++counter) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::optional<std::string> path = get_env("PATH");
    env_.set("PATH", utf8(bin_dir()) + path_list_separator + path.value_or("/usr/bin:/bin"));
    env_.set("WINGET_SIM_STATE", utf8(state_path()));
    env_.set("WINGET_SIM_LOG", utf8(log_path()));
    write();
  }

  ~WingetSim() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  WingetSim(const WingetSim&) = delete;
  WingetSim& operator=(const WingetSim&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path state_path() const { return dir_ / "winget-state.json"; }
  std::filesystem::path log_path() const { return dir_ / "invocations.jsonl"; }
  static std::filesystem::path bin_dir() { return utf8_path(VANTORA_SIM_BIN_DIR); }

  // The state the next write() stores; edit it, then call write().
  SimState& state() { return state_; }

  // Stored under the simulator's lock so a run that uses up a fault at the same time cannot undo it.
  void write() {
    ExclusiveFileLock lock(lock_path());
    auto temp = state_path();
    temp += ".tmp.fixture";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << to_json(state_).dump(2) << "\n";
    }
    std::filesystem::rename(temp, state_path());
  }

  void write(const SimState& s) {
    state_ = s;
    write();
  }

  // What the simulator has made of the machine (installs, used-up faults).
  SimState read_state() const { return sim_state_from_json(read_state_json()); }

  // Under the simulator's lock: on Windows a file that is open cannot be replaced.
  nlohmann::json read_state_json() const {
    ExclusiveFileLock lock(lock_path());
    std::ifstream in(state_path(), std::ios::binary);
    return nlohmann::json::parse(in);
  }

  // Every run so far, start records merged with their end records, in start order.
  std::vector<SimInvocation> invocations() const {
    std::vector<SimInvocation> runs;
    std::ifstream in(log_path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      // A record being appended right now may be cut short: skip it, the next read sees it whole.
      const auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
      if (j.is_discarded()) continue;
      SimInvocation run;
      run.pid = j.at("pid").get<long>();
      run.argv = j.at("argv").get<std::vector<std::string>>();
      run.verb = j.at("verb").get<std::string>();
      run.start = j.at("start").get<std::uint64_t>();
      run.end = detail::opt<std::uint64_t>(j, "end");
      run.exitCode = detail::opt<std::uint32_t>(j, "exitCode");
      auto same = std::find_if(runs.begin(), runs.end(), [&](const SimInvocation& r) {
        return r.pid == run.pid && r.start == run.start;
      });
      if (same == runs.end()) runs.push_back(std::move(run));
      else if (run.end) *same = std::move(run);
    }
    return runs;
  }

  std::vector<SimInvocation> invocations_of(const std::string& verb) const {
    std::vector<SimInvocation> out;
    for (auto& r : invocations()) {
      if (r.verb == verb) out.push_back(std::move(r));
    }
    return out;
  }

  // Creates a gate file and a fault that holds `verb` (optionally one package) while the file exists.
  // Call write() afterwards (done here) and open_gate() to let the verb go on.
  std::filesystem::path add_gate(const std::string& verb, std::optional<std::string> package_id = std::nullopt,
                                 std::optional<int> uses = std::nullopt) {
    const auto gate = dir_ / ("gate-" + verb + "-" + std::to_string(++gates_));
    std::ofstream(gate) << "closed\n";
    SimFault f;
    f.verb = verb;
    f.packageId = std::move(package_id);
    f.gate = utf8(gate);
    f.uses = uses;
    state_.faults.push_back(std::move(f));
    write();
    return gate;
  }

  // A gate file with no fault attached, e.g. for SimFault::lingerGate.
  std::filesystem::path make_gate_file(const std::string& name) {
    const auto gate = dir_ / ("gate-" + name + "-" + std::to_string(++gates_));
    std::ofstream(gate) << "closed\n";
    return gate;
  }

  static void open_gate(const std::filesystem::path& gate) {
    std::error_code ignored;
    std::filesystem::remove(gate, ignored);
  }

  // Takes winget.exe off PATH (a start of "winget.exe" then fails as on a machine without WinGet) while
  // node.exe stays reachable when `keep_node`. The destructor restores PATH.
  void hide_winget(bool keep_node = true) {
    const auto only_node = dir_ / "bin-without-winget";
    std::filesystem::create_directories(only_node);
    if (keep_node && !std::filesystem::exists(only_node / "node.exe")) {
      std::filesystem::copy_file(bin_dir() / "node.exe", only_node / "node.exe");
    }
#ifdef _WIN32
    const std::string system_folders = "C:\\windows\\system32;C:\\windows";
#else
    const std::string system_folders = "/usr/bin:/bin";
#endif
    env_.set("PATH", utf8(only_node) + path_list_separator + system_folders);
  }

  // Waits (up to `limit`) until a run of `verb` has started and not ended, e.g. one held at a gate.
  bool wait_until_running(const std::string& verb, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& r : invocations_of(verb)) {
        if (!r.end) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::filesystem::path lock_path() const {
    auto lock = state_path();
    lock += ".lock";
    return lock;
  }

  std::filesystem::path dir_;
  SimState state_;
  ScopedEnv env_;
  int gates_ = 0;
};

}  // namespace vantora::test_support
