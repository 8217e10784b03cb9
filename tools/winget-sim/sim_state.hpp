#pragma once
// The simulated Windows machine: what is installed, what the "winget" source offers, and the switches
// that tests use to script faults and old WinGet behaviour. Kept in one JSON file shared by every
// simulator process of a test, so reads and writes go through a lock file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_system.hpp"

namespace vantora::sim {

struct InstalledPackage {
  std::string id;
  std::string name;
  std::string version;          // may be empty (unknown), "Unknown", or a bound such as "< 175.1"
  std::string scope = "machine";  // "user" or "machine"
  std::string source = "winget";  // "" when the package does not correlate with the winget source
};

struct SourcePackage {
  std::string id;
  std::string name;
  std::vector<std::string> versions;  // newest first
  std::string defaultScope = "machine";
};

// Behaviour of older WinGet releases, off by default.
struct Quirks {
  bool spinner = false;       // progress spinner residue glued to the first line of stdout
  int bom = 0;                // number of UTF-8 byte order marks before the export JSON
  bool sourceColumn = false;  // tables keep the Source column even for one source
  bool truncate = false;      // tables squeezed into 120 columns, values cut with "…"
};

// Lines an installer run prints between WinGet's own messages.
struct InstallerOutput {
  int lines = 0;
  int intervalMs = 0;
  std::string stderrMode = "none";  // "none", "interleaved" (odd lines to stderr) or "only"
  bool progress = false;            // a progress bar redrawn with carriage returns
  bool invalidUtf8 = false;         // one line in a legacy code page
  int longLineBytes = 0;            // one extra line of this many bytes
  bool noFinalNewline = false;      // the run's last stdout line has no line end
  int holdAfter = 0;                // after this many numbered lines the installer waits...
  std::optional<std::string> holdGate;  // ...while this file exists
};

// A scripted fault for one verb (optionally one package), used up after `uses` runs when given.
struct Fault {
  std::string verb;  // export, list, upgrade-list, scope-probe, show, install, upgrade, uninstall, version
  std::optional<std::string> packageId;
  std::optional<std::uint32_t> exitCode;
  std::optional<std::string> stdoutText;     // replaces the verb's normal stdout
  std::optional<std::string> stderrText;     // written to stderr
  std::optional<std::string> exportContent;  // raw bytes written as the export file
  int delayMs = 0;
  std::optional<std::string> gate;  // the verb waits while this file exists
  std::optional<int> uses;
  std::optional<bool> effect;  // whether install/upgrade/uninstall still change the state
  std::optional<InstallerOutput> installerOutput;
  // The run leaves a background process behind that keeps stdout and stderr open for this long, and
  // while the linger gate file exists (an installer's service, or a query's helper that outlives it).
  int lingerMs = 0;
  std::optional<std::string> lingerGate;
  // A query prints this many bytes of filler lines before its normal output.
  std::int64_t extraOutputBytes = 0;
};

struct State {
  std::string wingetVersion = "v1.9.25200";
  std::optional<std::string> nodeVersion;
  std::optional<std::string> log;
  std::vector<InstalledPackage> installed;
  std::vector<SourcePackage> sourcePackages;
  Quirks quirks;
  InstallerOutput installerOutput;
  std::vector<Fault> faults;
};

nlohmann::ordered_json state_to_json(const State& state);
// Throws nlohmann::json::exception (with a readable message) on a malformed state.
State state_from_json(const nlohmann::json& json);

// Exclusive hold of "<state>.lock" for a read-modify-write of the state file.
class StateLock {
 public:
  explicit StateLock(const std::string& state_path) : lock_(state_path + ".lock") {}

 private:
  FileLock lock_;
};

// A missing file reads as an empty machine. Errors are returned as text.
bool load_state(const std::string& path, State& out, std::string& error);
// Temp file + rename, so a concurrent reader sees the old or the new state, never half of one.
bool save_state(const std::string& path, const State& state, std::string& error);

State demo_state();

}  // namespace vantora::sim
