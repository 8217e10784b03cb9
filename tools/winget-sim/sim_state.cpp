/*
 * Keeps the simulated machine in one JSON file that separate processes share. load_state reads the
 * file and hands it to state_from_json; save_state writes what state_to_json gives to a temporary
 * file and renames it over the old one. Neither takes a lock, so a caller that reads, changes and
 * saves must hold a StateLock across the three steps. Keys that state_from_json doesn't read are
 * dropped by the next save, so a new field has to be added in both directions.
 */
#include "sim_state.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace vantora::sim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class T>
void read_optional(const json& j, const char* key, T& out) {
  // A missing key and an explicit null both leave out as it was, so the default survives; a value
  // of the wrong type throws, which load_state reports.
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) out = it->get<T>();
}

// The more specialised overload, picked for optional members: it reads the inner type and sets the
// optional only when there is a value.
template <class T>
void read_optional(const json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) out = it->get<T>();
}

// Exit codes may be written signed (-1978335212), unsigned (2316632084) or as hex text ("0x8A150014").
std::uint32_t exit_code_from_json(const json& j) {
  if (j.is_string()) {
    const std::string text = j.get<std::string>();
    // Base 0 takes the base from the prefix: 0x8A150014 is read as hex and 3010 as decimal. Text
    // that isn't a number throws.
    return static_cast<std::uint32_t>(std::stoull(text, nullptr, 0));
  }
  if (j.is_number_unsigned()) return static_cast<std::uint32_t>(j.get<std::uint64_t>());
  // The cast is modulo 2^32, so -1978335212 becomes 4294967296 - 1978335212 = 2316632084, which is
  // 0x8A150014.
  return static_cast<std::uint32_t>(j.get<std::int64_t>());
}

ordered_json output_to_json(const InstallerOutput& o) {
  ordered_json j{{"lines", o.lines},           {"intervalMs", o.intervalMs},
                 {"stderrMode", o.stderrMode}, {"progress", o.progress},
                 {"invalidUtf8", o.invalidUtf8}, {"longLineBytes", o.longLineBytes},
                 {"noFinalNewline", o.noFinalNewline}};
  // holdAfter is written only along with a gate, so without one it doesn't survive a save.
  if (o.holdGate) {
    j["holdAfter"] = o.holdAfter;
    j["holdGate"] = *o.holdGate;
  }
  return j;
}

InstallerOutput output_from_json(const json& j) {
  InstallerOutput o;
  read_optional(j, "lines", o.lines);
  read_optional(j, "intervalMs", o.intervalMs);
  read_optional(j, "stderrMode", o.stderrMode);
  read_optional(j, "progress", o.progress);
  read_optional(j, "invalidUtf8", o.invalidUtf8);
  read_optional(j, "longLineBytes", o.longLineBytes);
  read_optional(j, "noFinalNewline", o.noFinalNewline);
  read_optional(j, "holdAfter", o.holdAfter);
  read_optional(j, "holdGate", o.holdGate);
  return o;
}

}  // namespace

ordered_json state_to_json(const State& s) {
  ordered_json out;
  out["wingetVersion"] = s.wingetVersion;
  out["nodeVersion"] = s.nodeVersion ? ordered_json(*s.nodeVersion) : ordered_json(nullptr);
  if (s.log) out["log"] = *s.log;
  out["installed"] = ordered_json::array();
  for (const auto& p : s.installed) {
    out["installed"].push_back(
        {{"id", p.id}, {"name", p.name}, {"version", p.version}, {"scope", p.scope}, {"source", p.source}});
  }
  out["sourcePackages"] = ordered_json::array();
  for (const auto& p : s.sourcePackages) {
    out["sourcePackages"].push_back(
        {{"id", p.id}, {"name", p.name}, {"versions", p.versions}, {"defaultScope", p.defaultScope}});
  }
  out["quirks"] = {{"spinner", s.quirks.spinner},
                   {"bom", s.quirks.bom},
                   {"sourceColumn", s.quirks.sourceColumn},
                   {"truncate", s.quirks.truncate}};
  out["installerOutput"] = output_to_json(s.installerOutput);
  out["faults"] = ordered_json::array();
  for (const auto& f : s.faults) {
    ordered_json j{{"verb", f.verb}};
    if (f.packageId) j["packageId"] = *f.packageId;
    // Saved as an unsigned number, whichever of the accepted forms it was read from.
    if (f.exitCode) j["exitCode"] = *f.exitCode;
    if (f.stdoutText) j["stdout"] = *f.stdoutText;
    if (f.stderrText) j["stderr"] = *f.stderrText;
    if (f.exportContent) j["exportContent"] = *f.exportContent;
    // Zero is left out, and the member then has its default after loading.
    if (f.delayMs) j["delayMs"] = f.delayMs;
    if (f.gate) j["gate"] = *f.gate;
    if (f.uses) j["uses"] = *f.uses;
    if (f.effect) j["effect"] = *f.effect;
    if (f.installerOutput) j["installerOutput"] = output_to_json(*f.installerOutput);
    if (f.lingerMs) j["lingerMs"] = f.lingerMs;
    if (f.lingerGate) j["lingerGate"] = *f.lingerGate;
    if (f.extraOutputBytes) j["extraOutputBytes"] = f.extraOutputBytes;
    out["faults"].push_back(std::move(j));
  }
  return out;
}

State state_from_json(const json& j) {
  State s;
  // Without this check an array would load as a default state, since find on it yields no key.
  if (!j.is_object()) throw json::type_error::create(302, "state must be a JSON object", &j);
  read_optional(j, "wingetVersion", s.wingetVersion);
  read_optional(j, "nodeVersion", s.nodeVersion);
  read_optional(j, "log", s.log);
  if (auto it = j.find("installed"); it != j.end()) {
    for (const auto& e : *it) {
      InstalledPackage p;
      p.id = e.at("id").get<std::string>();
      // Falls back to the id only when the key is absent; a null name throws and fails the whole
      // load, as does a missing id.
      p.name = e.value("name", p.id);
      read_optional(e, "version", p.version);
      read_optional(e, "scope", p.scope);
      read_optional(e, "source", p.source);
      s.installed.push_back(std::move(p));
    }
  }
  if (auto it = j.find("sourcePackages"); it != j.end()) {
    for (const auto& e : *it) {
      SourcePackage p;
      p.id = e.at("id").get<std::string>();
      p.name = e.value("name", p.id);
      read_optional(e, "versions", p.versions);
      read_optional(e, "defaultScope", p.defaultScope);
      s.sourcePackages.push_back(std::move(p));
    }
  }
  if (auto it = j.find("quirks"); it != j.end() && it->is_object()) {
    read_optional(*it, "spinner", s.quirks.spinner);
    read_optional(*it, "bom", s.quirks.bom);
    read_optional(*it, "sourceColumn", s.quirks.sourceColumn);
    read_optional(*it, "truncate", s.quirks.truncate);
  }
  if (auto it = j.find("installerOutput"); it != j.end() && it->is_object()) {
    s.installerOutput = output_from_json(*it);
  }
  if (auto it = j.find("faults"); it != j.end()) {
    for (const auto& e : *it) {
      Fault f;
      f.verb = e.at("verb").get<std::string>();
      read_optional(e, "packageId", f.packageId);
      if (auto code = e.find("exitCode"); code != e.end() && !code->is_null()) {
        f.exitCode = exit_code_from_json(*code);
      }
      read_optional(e, "stdout", f.stdoutText);
      read_optional(e, "stderr", f.stderrText);
      read_optional(e, "exportContent", f.exportContent);
      read_optional(e, "delayMs", f.delayMs);
      read_optional(e, "gate", f.gate);
      read_optional(e, "uses", f.uses);
      read_optional(e, "effect", f.effect);
      read_optional(e, "lingerMs", f.lingerMs);
      read_optional(e, "lingerGate", f.lingerGate);
      read_optional(e, "extraOutputBytes", f.extraOutputBytes);
      if (auto out = e.find("installerOutput"); out != e.end() && out->is_object()) {
        f.installerOutput = output_from_json(*out);
      }
      s.faults.push_back(std::move(f));
    }
  }
  return s;
}

bool load_state(const std::string& path, State& out, std::string& error) {
  const std::filesystem::path file = file_path(path);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) {
      // No file yet counts as a default machine; one that exists but can't be opened is an error,
      // so it isn't taken for a new machine.
      out = State{};
      return true;
    }
    error = "cannot open simulator state " + path;
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    // out is assigned only once parsing and conversion are through, so a malformed file leaves it
    // untouched.
    out = state_from_json(json::parse(buffer.str()));
  } catch (const std::exception& e) {
    error = "malformed simulator state " + path + ": " + e.what();
    return false;
  }
  return true;
}

bool save_state(const std::string& path, const State& state, std::string& error) {
  const std::filesystem::path file = file_path(path);
  // Lies next to the target, so the rename stays in one directory, and carries the process id so
  // that two processes don't share a temporary file.
  const std::filesystem::path temp = file_path(path + ".tmp." + std::to_string(current_process_id()));
  const std::string text = state_to_json(state).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  {
    // The inner block closes the file before the rename; Windows can refuse to rename a file that
    // is still open.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Pushes the buffered bytes out so that a failed write, such as on a full disk, shows in the
    // check below.
    out.flush();
    if (!out) {
      error = "cannot write simulator state " + path + ".tmp";
      return false;
    }
  }
  // Replaces the old file in one step on both systems (on Windows too, unlike std::rename).
  std::error_code failed;
  std::filesystem::rename(temp, file, failed);
  if (failed) {
    error = "cannot replace simulator state " + path + ": " + failed.message();
    // The message has to be built before this call, which overwrites failed.
    std::filesystem::remove(temp, failed);
    return false;
  }
  return true;
}

}  // namespace vantora::sim
