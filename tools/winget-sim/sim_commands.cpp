/*
 * Plays winget.exe against a simulated machine whose state lives in a file. run_winget parses the
 * arguments, loads the state together with an optional fault for that verb, and starts a log
 * entry. Query verbs build an Outcome that is then printed. Installer verbs build an InstallPlan
 * from the state as read, print its preamble, stream installer output and only then apply the
 * plan's change through update_state. A fault can replace text and exit code, add waiting, or
 * decide whether the change is applied.
 */
#include "sim_commands.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>

#include "sim_output.hpp"
#include "sim_runtime.hpp"

namespace vantora::sim {
namespace {

// Options that consume the following argument; whatever else a verb allows is a plain flag. A new
// value option belongs here as well as under its verb in kAllowed, otherwise its value is parsed
// as an argument of its own.
const std::set<std::string> kValueOptions = {"--output", "--source", "--id", "--scope", "--version"};
// Arguments each verb accepts; a verb that is not a key here is an unknown command.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"export", {"--output", "--include-versions", "--source", "--disable-interactivity",
                "--accept-source-agreements"}},
    {"list", {"--source", "--disable-interactivity", "--upgrade-available", "--id", "--exact", "--scope",
              "--accept-source-agreements"}},
    {"show", {"--id", "--exact", "--source", "--versions", "--disable-interactivity",
              "--accept-source-agreements"}},
    {"install", {"--id", "--exact", "--source", "--silent", "--disable-interactivity",
                 "--accept-source-agreements", "--accept-package-agreements", "--scope", "--version",
                 "--no-upgrade"}},
    {"upgrade", {"--id", "--exact", "--source", "--silent", "--disable-interactivity",
                 "--accept-source-agreements", "--accept-package-agreements", "--scope", "--version"}},
    {"uninstall", {"--id", "--exact", "--source", "--silent", "--disable-interactivity",
                   "--accept-source-agreements", "--scope", "--version"}},
};

constexpr const char* kNoInstalledFound = "No installed package found matching input criteria.";
constexpr const char* kNoPackageFound = "No package found matching input criteria.";

// What a query verb produced. The verb functions print nothing themselves, so run_winget decides
// on the spinner and may still replace the code.
struct Outcome {
  std::uint32_t code = 0;
  std::vector<std::string> lines;  // stdout, each ended with CR LF
};

// The two reboot codes count as success because the package work is done and only a restart is
// pending. run_winget relies on this when a fault sets an exit code without saying whether the
// change takes effect.
bool is_success(std::uint32_t code) {
  return code == 0 || code == kRebootRequired || code == kRebootRequiredToFinish;
}

bool ascii_iequal(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter where char is signed: std::tolower is undefined for negative values
           // other than EOF, and bytes from 0x80 up would be negative.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool ascii_icontains(const std::string& text, const std::string& part) {
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

// --exact compares the id exactly, letter case included; without it the query is a substring.
bool id_matches(const std::string& id, const std::string& query, bool exact) {
  return exact ? id == query : ascii_icontains(id, query);
}

// Returns the first match in source order, or null. Without exact, an empty id matches the first
// package, since every string contains the empty one. The pointer refers into state.sourcePackages
// and lasts only while that vector is left unchanged.
const SourcePackage* find_source(const State& state, const std::string& id, bool exact) {
  for (const auto& p : state.sourcePackages) {
    if (id_matches(p.id, id, exact)) return &p;
  }
  return nullptr;
}

bool version_known(const std::string& v) { return !v.empty() && v != "Unknown"; }

// A Node.js installer puts its node.exe on PATH and its uninstaller takes it away again, so node.exe
// answers with the version of the Node.js package that is there (a Node.js from elsewhere is left alone).
bool is_node_package(const std::string& id) {
  const std::string prefix = "OpenJS.NodeJS";
  return id.size() >= prefix.size() && ascii_iequal(id.substr(0, prefix.size()), prefix);
}

void node_installed(State& s, const std::string& id, const std::string& version) {
  // node --version prints a leading "v", so package version 22.1.0 is stored as "v22.1.0".
  if (is_node_package(id)) s.nodeVersion = "v" + version;
}

void node_removed(State& s, const std::string& id, const std::string& version) {
  // Only the version node.exe currently answers with matters: removing 20.1.0 while nodeVersion is
  // "v22.0.0" changes nothing.
  if (!is_node_package(id) || s.nodeVersion != "v" + version) return;
  s.nodeVersion.reset();
  // Falls back to the first Node.js package still installed. The caller must have erased the
  // removed entry already, or this loop could pick it again.
  for (const auto& p : s.installed) {
    if (is_node_package(p.id)) {
      s.nodeVersion = "v" + p.version;
      break;
    }
  }
}

// The newest source version when it is newer than the installed one.
std::string available_upgrade(const State& state, const InstalledPackage& p) {
  // Relies on the source listing its newest version first. An empty result covers no source entry,
  // no listed versions, an installed version that cannot be compared, and an installed version
  // that is already current.
  const SourcePackage* src = find_source(state, p.id, true);
  if (!src || src->versions.empty() || !version_known(p.version)) return {};
  return compare_versions(src->versions.front(), p.version) > 0 ? src->versions.front() : std::string();
}

std::vector<std::string> error_lines(std::uint32_t code) {
  return {"An unexpected error occurred while executing the command: ",
          hex_code(code) + " : simulated WinGet failure"};
}

std::string creation_date() {
  const std::time_t t = std::time(nullptr);
  const std::tm tm = utc_time(t);
  char buffer[64];
  // The time is UTC with whole seconds, so milliseconds and offset are literals. The result has 29
  // characters and fits the buffer.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000-00:00", &tm);
  return buffer;
}

// ---- query verbs ---------------------------------------------------------------------------------

Outcome run_export(const CommandLine& cmd, const State& state) {
  Outcome out;
  std::vector<InstalledPackage> exported;
  for (const auto& p : state.installed) {
    if (p.source == "winget") {
      exported.push_back(p);
      // Clears the version on the copy in exported; the state keeps its own.
      if (!cmd.flag("--include-versions")) exported.back().version.clear();
    } else {
      out.lines.push_back("Installed package is not available from any source: " + p.name);
    }
  }
  // Returns before the output file is opened, so an existing file at that path is left untouched
  // when there is nothing to export.
  if (exported.empty()) {
    out.lines.push_back(kNoInstalledFound);
    out.code = kNoApplicationsFound;
    return out;
  }
  std::string text;
  // The quirk is a count: 0 writes plain JSON, 2 writes the three-byte mark twice.
  for (int i = 0; i < state.quirks.bom; ++i) text += "\xEF\xBB\xBF";
  text += export_json(exported, state.wingetVersion, creation_date());
  // Dereferencing is valid because parse_command_line refuses an export without --output. Binary
  // mode keeps the line ends as export_json made them.
  std::ofstream file(file_path(*cmd.option("--output")), std::ios::binary | std::ios::trunc);
  file << text;
  // One test covers opening, writing and flushing, because a stream that failed earlier stays
  // failed.
  if (!file.flush()) {
    out.lines.push_back("Unable to write the export file: " + *cmd.option("--output"));
    out.code = kAccessDenied;
  }
  return out;
}

Outcome run_list(const CommandLine& cmd, const State& state) {
  Outcome out;
  const bool upgrades_only = cmd.flag("--upgrade-available");
  const auto id = cmd.option("--id");
  const auto scope = cmd.option("--scope");
  Table table{{"Name", "Id", "Version", "Available", "Source"}, {}};
  std::size_t matched = 0;
  std::size_t unknown_versions = 0;
  for (const auto& p : state.installed) {
    if (p.source != "winget") continue;
    if (id && !id_matches(p.id, *id, cmd.flag("--exact"))) continue;
    if (scope && p.scope != *scope) continue;
    // Counted before the upgrade filter, so "nothing matches" (an error code) stays distinct from
    // "nothing to upgrade" (code 0). With three matches, one upgradable, one current and one of
    // unknown version, matched is 3, the table has one row and unknown_versions is 1.
    ++matched;
    const std::string available = available_upgrade(state, p);
    if (upgrades_only) {
      // Packages without a known version cannot be compared, so they are left out of the table and
      // only counted for the closing note.
      if (!version_known(p.version)) {
        ++unknown_versions;
        continue;
      }
      if (available.empty()) continue;
    }
    // The Available column is filled in plain lists too, not just with --upgrade-available. With
    // the sourceColumn quirk off the cell is empty, but the header is still passed to
    // render_table.
    table.rows.push_back({p.name, p.id, version_known(p.version) ? p.version : "Unknown", available,
                          state.quirks.sourceColumn ? "winget" : ""});
  }
  if (matched == 0) {
    out.lines.push_back(kNoInstalledFound);
    out.code = kNoApplicationsFound;
    return out;
  }
  if (table.rows.empty()) {
    // Installed packages exist but none has an upgrade: WinGet says so and still succeeds.
    out.lines.push_back(kNoInstalledFound);
  } else {
    out.lines = render_table(table, state.quirks.truncate);
  }
  if (upgrades_only) {
    if (!table.rows.empty()) out.lines.push_back(std::to_string(table.rows.size()) + " upgrades available.");
    if (unknown_versions > 0) {
      out.lines.push_back(std::to_string(unknown_versions) +
                          " package(s) have version numbers that cannot be determined. Use --include-unknown "
                          "to see all results.");
    }
  }
  return out;
}

Outcome run_show(const CommandLine& cmd, const State& state) {
  Outcome out;
  // Without --exact a partial id is enough, and the first source package containing it is shown.
  const SourcePackage* src = find_source(state, cmd.option("--id").value_or(""), cmd.flag("--exact"));
  if (!src) {
    out.lines.push_back(kNoPackageFound);
    out.code = kNoApplicationsFound;
    return out;
  }
  out.lines.push_back("Found " + src->name + " [" + src->id + "]");
  if (!cmd.flag("--versions")) {
    out.lines.push_back("Version: " + (src->versions.empty() ? std::string("Unknown") : src->versions.front()));
    return out;
  }
  Table table{{"Version"}, {}};
  for (const auto& v : src->versions) table.rows.push_back({v});
  if (!table.rows.empty()) {
    for (auto& line : render_table(table, state.quirks.truncate)) out.lines.push_back(std::move(line));
  }
  return out;
}

// ---- installer verbs -----------------------------------------------------------------------------

// What an installer run will do: refuse with a code, or run and then apply `change`.
struct InstallPlan {
  // When set, change and done_message stay empty and run_winget exits after the preamble, so
  // nothing is streamed or applied.
  std::optional<std::uint32_t> refusal;
  std::vector<std::string> preamble;
  // Called later by update_state with the State to modify. The lambdas therefore capture packages
  // by value and look their entry up again instead of keeping indexes or pointers into the state
  // used for planning.
  std::function<void(State&)> change;
  std::string done_message;
};

InstallPlan plan_install(const CommandLine& cmd, const State& state) {
  InstallPlan plan;
  const std::string id = cmd.option("--id").value_or("");
  const bool exact = cmd.flag("--exact");
  const SourcePackage* src = find_source(state, id, exact);
  if (!src) {
    plan.refusal = kNoApplicationsFound;
    plan.preamble = {kNoPackageFound};
    return plan;
  }
  const std::string scope = cmd.option("--scope").value_or(src->defaultScope);
  std::string version = cmd.option("--version").value_or(src->versions.empty() ? "" : src->versions.front());
  // Only a requested version is checked against the source list. The default is the list's front,
  // or an empty string when the source has no versions.
  if (cmd.option("--version") &&
      std::find(src->versions.begin(), src->versions.end(), version) == src->versions.end()) {
    plan.refusal = kNoApplicationsFound;
    plan.preamble = {"Found " + src->name + " [" + src->id + "]", kNoPackageFound};
    return plan;
  }
  for (const auto& p : state.installed) {
    if (!ascii_iequal(p.id, src->id)) continue;
    // With 1.2 installed for user, asking for 1.2 for user is refused, while 1.3 for user or 1.2
    // for machine goes ahead. --no-upgrade refuses as soon as the id is installed, whatever its
    // version or scope.
    if (cmd.flag("--no-upgrade") || (p.version == version && p.scope == scope)) {
      plan.refusal = kPackageAlreadyInstalled;
      plan.preamble = {"Found an existing package already installed.",
                       "A package version is already installed. Installation cancelled."};
      return plan;
    }
  }
  plan.preamble = {"Found " + src->name + " [" + src->id + "] Version " + version,
                   "This application is licensed to you by its owner.",
                   "Downloading https://installers.example.test/" + src->id + "/" + version + "/setup.exe",
                   "Successfully verified installer hash", "Starting package install..."};
  plan.done_message = "Successfully installed";
  const InstalledPackage added{src->id, src->name, version, scope, "winget"};
  plan.change = [added](State& s) {
    // An entry with the same id and scope is overwritten, which is how installing a newer version
    // upgrades in place; another scope adds a second entry.
    auto same = std::find_if(s.installed.begin(), s.installed.end(), [&](const InstalledPackage& p) {
      return p.id == added.id && p.scope == added.scope;
    });
    if (same != s.installed.end()) *same = added;
    else s.installed.push_back(added);
    node_installed(s, added.id, added.version);
  };
  return plan;
}

// Returns indexes into state.installed, valid only for that state. with_version is false for
// upgrade, where --version names the target rather than the installed version, and true for
// uninstall, where it narrows the match.
std::vector<std::size_t> matching_installed(const CommandLine& cmd, const State& state, bool with_version) {
  std::vector<std::size_t> found;
  const auto id = cmd.option("--id").value_or("");
  const auto scope = cmd.option("--scope");
  const auto version = cmd.option("--version");
  for (std::size_t i = 0; i < state.installed.size(); ++i) {
    const auto& p = state.installed[i];
    if (p.source != "winget" || !id_matches(p.id, id, cmd.flag("--exact"))) continue;
    if (scope && p.scope != *scope) continue;
    if (with_version && version && p.version != *version) continue;
    found.push_back(i);
  }
  return found;
}

InstallPlan plan_upgrade(const CommandLine& cmd, const State& state) {
  InstallPlan plan;
  const auto found = matching_installed(cmd, state, false);
  if (found.empty()) {
    plan.refusal = kNoApplicationsFound;
    plan.preamble = {kNoInstalledFound};
    return plan;
  }
  // With several matches the first is upgraded, whereas uninstall refuses. It is a copy because
  // the change lambda outlives this function.
  const InstalledPackage current = state.installed[found.front()];
  const SourcePackage* src = find_source(state, current.id, true);
  const std::string target =
      cmd.option("--version").value_or(src && !src->versions.empty() ? src->versions.front() : "");
  // The null test must come first. A source without versions leaves target empty, and searching
  // its empty list also ends in this refusal.
  if (!src || std::find(src->versions.begin(), src->versions.end(), target) == src->versions.end()) {
    plan.refusal = kNoApplicationsFound;
    plan.preamble = {kNoPackageFound};
    return plan;
  }
  // Tests equality, not order: with 2.0 installed, an explicit --version 1.0 that the source lists
  // goes ahead.
  if (current.version == target) {
    plan.refusal = kUpdateNotApplicable;
    plan.preamble = {"No available upgrade found.",
                     "No newer package versions are available from the configured sources."};
    return plan;
  }
  plan.preamble = {"Found " + src->name + " [" + src->id + "] Version " + target,
                   "This application is licensed to you by its owner.",
                   "Downloading https://installers.example.test/" + src->id + "/" + target + "/setup.exe",
                   "Successfully verified installer hash", "Starting package install..."};
  plan.done_message = "Successfully installed";
  plan.change = [current, target](State& s) {
    for (auto& p : s.installed) {
      // Finds the entry by the values it had at planning time. If none matches any more, the state
      // is left as it is.
      if (p.id == current.id && p.scope == current.scope && p.version == current.version) {
        p.version = target;
        node_installed(s, p.id, target);
        return;
      }
    }
  };
  return plan;
}

InstallPlan plan_uninstall(const CommandLine& cmd, const State& state) {
  InstallPlan plan;
  const auto found = matching_installed(cmd, state, true);
  if (found.empty()) {
    plan.refusal = kNoApplicationsFound;
    plan.preamble = {kNoInstalledFound};
    return plan;
  }
  // The same id installed for both user and machine gives two matches; --scope, or --version if
  // the versions differ, narrows them to one.
  if (found.size() > 1) {
    plan.refusal = kMultipleApplicationsFound;
    plan.preamble = {"Multiple packages found matching input criteria. Please refine the input."};
    Table table{{"Name", "Id", "Version", "Source"}, {}};
    for (auto i : found) {
      const auto& p = state.installed[i];
      table.rows.push_back({p.name, p.id, p.version, "winget"});
    }
    for (auto& line : render_table(table, state.quirks.truncate)) plan.preamble.push_back(std::move(line));
    return plan;
  }
  const InstalledPackage gone = state.installed[found.front()];
  plan.preamble = {"Found " + gone.name + " [" + gone.id + "]", "Starting package uninstall..."};
  plan.done_message = "Successfully uninstalled";
  plan.change = [gone](State& s) {
    auto it = std::find_if(s.installed.begin(), s.installed.end(), [&](const InstalledPackage& p) {
      return p.id == gone.id && p.scope == gone.scope && p.version == gone.version;
    });
    if (it != s.installed.end()) s.installed.erase(it);
    // Must follow the erase, because node_removed looks for a remaining Node.js package in
    // s.installed.
    node_removed(s, gone.id, gone.version);
  };
  return plan;
}

// The lines an installer prints while it works, on stdout and stderr as configured.
void stream_installer_output(const InstallerOutput& o) {
  const std::string temp = environment_text("TEMP").value_or("C:\\Users\\dev\\AppData\\Local\\Temp");
  auto pause = [&] {
    if (o.intervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.intervalMs));
  };
  int index = 0;
  auto next = [&](const std::string& text) {
    // index counts each chunk sent through next, the progress bar included. Interleaved output
    // starts on stdout and alternates, so with a progress bar "Extracting 1/..." goes to stderr.
    const bool to_stderr = o.stderrMode == "only" || (o.stderrMode == "interleaved" && index % 2 == 1);
    if (to_stderr) write_stderr(text + "\r\n");
    else write_stdout(text + "\r\n");
    ++index;
    pause();
  };
  if (o.progress) {
    std::string redraws;
    for (int pct = 0; pct <= 100; pct += 25) {
      // Integer division over ten cells: 25 fills 2, 50 fills 5, 75 fills 7 and 100 fills all 10.
      // The five redraws are joined by carriage returns and sent as one chunk.
      const int filled = pct / 10;
      redraws += "\r  ";
      for (int i = 0; i < 10; ++i) redraws += i < filled ? "\xE2\x96\x88" : "\xE2\x96\x92";
      redraws += "  " + std::to_string(pct) + "%";
    }
    next(redraws);
  }
  for (int i = 1; i <= o.lines; ++i) {
    next("Extracting " + std::to_string(i) + "/" + std::to_string(o.lines) + " to " + temp + "\\setup\\part" +
         std::to_string(i) + ".bin");
    // Holds once, after the line with this number has been written. A holdAfter outside 1 to
    // o.lines never takes effect.
    if (i == o.holdAfter) linger(0, o.holdGate);
  }
  // The byte 0xFD cannot occur in valid UTF-8, so a reader that decodes strictly fails on this
  // line.
  if (o.invalidUtf8) next("Kurulum tamamland\xFD: \xC7\xF0kt\xFD \xFE");  // a legacy code page line
  if (o.longLineBytes > 0) next(std::string(static_cast<std::size_t>(o.longLineBytes), 'x'));
}

// Once log.started() has run, leave through here so the entry also gets its end and exit code.
[[noreturn]] void finish(InvocationLog& log, std::uint32_t code) {
  log.ended(code);
  exit_with_code(code);
}

void print_lines(const std::vector<std::string>& lines, bool spinner) { write_stdout(console_text(lines, spinner)); }

}  // namespace

std::optional<std::string> CommandLine::option(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, std::string& error) {
  CommandLine cmd;
  if (args.empty()) {
    error = "A command is required.";
    return std::nullopt;
  }
  // Accepted only as the sole argument. Together with others it is looked up as a verb and
  // rejected, as kAllowed has no such key.
  if (args.size() == 1 && args[0] == "--version") {
    cmd.command = "--version";
    return cmd;
  }
  cmd.command = args[0];
  auto allowed = kAllowed.find(cmd.command);
  if (allowed == kAllowed.end()) {
    error = "Unrecognized command: '" + cmd.command + "'";
    return std::nullopt;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!allowed->second.count(arg)) {
      error = "Argument name was not recognized for the current command: '" + arg + "'";
      return std::nullopt;
    }
    if (kValueOptions.count(arg)) {
      if (i + 1 >= args.size()) {
        error = "Argument value required, but none found: '" + arg + "'";
        return std::nullopt;
      }
      // A repeated value option would be ambiguous and is refused; a repeated flag just lands in
      // the set again.
      if (cmd.options.count(arg)) {
        error = "Argument provided more than once: '" + arg + "'";
        return std::nullopt;
      }
      // The value is taken as it stands, even if it looks like an option: "--id --exact" gives the
      // id "--exact" and sets no flag. The increment keeps the loop from parsing it again.
      cmd.options[arg] = args[++i];
    } else {
      cmd.flags.insert(arg);
    }
  }
  // Refusing other sources here lets the verbs test for "winget" directly without reading
  // --source.
  if (auto source = cmd.option("--source"); source && *source != "winget") {
    error = "No sources match the given value: " + *source;
    return std::nullopt;
  }
  if (auto scope = cmd.option("--scope"); scope && *scope != "user" && *scope != "machine") {
    error = "Invalid value for --scope: " + *scope;
    return std::nullopt;
  }
  const bool needs_id = cmd.command == "show" || cmd.command == "install" || cmd.command == "upgrade" ||
                        cmd.command == "uninstall";
  // Checked here so that the verbs' value_or("") fallback for the id is not reached, as an empty
  // id would match any package without --exact.
  if (needs_id && !cmd.option("--id")) {
    error = "This command requires --id.";
    return std::nullopt;
  }
  if (cmd.command == "export" && !cmd.option("--output")) {
    error = "Required argument not provided: '--output'";
    return std::nullopt;
  }
  return cmd;
}

bool installer_verb(const std::string& verb) {
  return verb == "install" || verb == "upgrade" || verb == "uninstall";
}

// Lines of filler, as a query whose table has run away would print.
void write_filler(std::int64_t bytes) {
  // Each line is 100 bytes with its CR LF, so the block grows to 656 lines or 65600 bytes, the
  // first multiple of 100 that reaches 65536.
  const std::string line = std::string(98, '-') + "\r\n";
  std::string block;
  while (block.size() < (1u << 16)) block += line;
  while (bytes > 0) {
    // Cuts the last block so the total is exact: 100000 bytes go out as 65600 and then 34400. Zero
    // or a negative count writes nothing.
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(bytes, static_cast<std::int64_t>(block.size())));
    write_stdout(std::string_view(block).substr(0, n));
    bytes -= static_cast<std::int64_t>(n);
  }
}

std::string verb_of(const CommandLine& cmd) {
  if (cmd.command == "--version") return "version";
  if (cmd.command == "list") {
    // Tested before --id, so a list with both arguments is an upgrade-list and takes that verb's
    // faults.
    if (cmd.flag("--upgrade-available")) return "upgrade-list";
    if (cmd.option("--id")) return "scope-probe";
  }
  return cmd.command;
}

void run_winget(const std::vector<std::string>& args) {
  std::string error;
  // Parsed before the state is loaded because the verb and package id select the fault. A parse
  // failure is reported only after the log has started, so invalid calls are recorded too.
  const auto cmd = parse_command_line(args, error);
  const std::string verb = cmd ? verb_of(*cmd) : "invalid";

  const std::optional<std::string> state_env = environment_text("WINGET_SIM_STATE");
  if (!state_env) {
    write_stderr("winget simulator: WINGET_SIM_STATE is not set\n");
    exit_with_code(1);
  }
  const std::string state_path = *state_env;
  State state;
  std::optional<Fault> fault;
  const std::optional<std::string> package_id = cmd ? cmd->option("--id") : std::nullopt;
  if (!load_and_take_fault(state_path, verb, package_id, state, fault, error)) {
    write_stderr("winget simulator: " + error + "\n");
    exit_with_code(1);
  }
  InvocationLog log(log_path_for(state), args, verb);
  log.started();

  if (!cmd) {
    print_lines({error}, false);
    finish(log, kInvalidArguments);
  }
  if (fault) {
    honour_delay_and_gate(*fault);
    if (fault->stderrText) write_stderr(*fault->stderrText);
    // The state may have changed while the run waited.
    StateLock lock(state_path);
    // Reads the state again so the verb acts on what is there after the wait, while the fault
    // already taken stays in force.
    if (!load_state(state_path, state, error)) {
      write_stderr("winget simulator: " + error + "\n");
      finish(log, 1);
    }
  }
  const bool spinner = state.quirks.spinner;

  // A query's leftover helper (a fault's linger) is started just before the query exits.
  const auto end_query = [&](std::uint32_t code) {
    if (fault) leave_lingering_process(*fault);
    // finish does not return, so each end_query call below ends the process and the code after it
    // needs no else.
    finish(log, code);
  };
  // Comes ahead of the query's regular output, whichever branch below produces that.
  if (!installer_verb(verb) && fault && fault->extraOutputBytes > 0) write_filler(fault->extraOutputBytes);

  // The fault's content goes to the file unchanged in place of the generated JSON, and stdout
  // stays empty unless the fault supplies text.
  if (verb == "export" && fault && fault->exportContent) {
    {
      std::ofstream file(file_path(*cmd->option("--output")), std::ios::binary | std::ios::trunc);
      file << *fault->exportContent;
    }  // closed here: the process leaves through _exit, which flushes no streams
    if (fault->stdoutText) write_stdout(*fault->stdoutText);
    end_query(fault->exitCode.value_or(0));
  }
  const bool installer = installer_verb(verb);
  // An exit code of 0 alone does not stop the query from doing its work; it needs text or a
  // nonzero code to be replaced here.
  if (!installer && fault && (fault->stdoutText || (fault->exitCode && *fault->exitCode != 0))) {
    // A query that fails or prints something else does no work of its own.
    if (fault->stdoutText) write_stdout(*fault->stdoutText);
    else print_lines(error_lines(*fault->exitCode), spinner);
    end_query(fault->exitCode.value_or(0));
  }

  if (!installer) {
    Outcome out;
    if (verb == "version") out.lines = {state.wingetVersion};
    else if (verb == "export") out = run_export(*cmd, state);
    else if (verb == "show") out = run_show(*cmd, state);
    else out = run_list(*cmd, state);
    print_lines(out.lines, spinner && verb != "version");
    // A fault code that gets this far can only be 0. It turns a failing result, such as no
    // matching package, into success while the lines are still printed.
    end_query(fault && fault->exitCode ? *fault->exitCode : out.code);
  }

  InstallPlan plan = verb == "install"   ? plan_install(*cmd, state)
                     : verb == "upgrade" ? plan_upgrade(*cmd, state)
                                         : plan_uninstall(*cmd, state);
  // Fault text stands in for the preamble and also suppresses the closing line further down; the
  // streamed installer output is still written between them.
  if (fault && fault->stdoutText) {
    write_stdout(*fault->stdoutText);
  } else {
    print_lines(plan.preamble, false);
  }
  // A refusal ends here even when the fault supplies the code, so an exit code of 0 does not make
  // a refused install run.
  if (plan.refusal) finish(log, fault && fault->exitCode ? *fault->exitCode : *plan.refusal);

  const InstallerOutput& output = fault && fault->installerOutput ? *fault->installerOutput : state.installerOutput;
  stream_installer_output(output);
  const std::uint32_t code = fault && fault->exitCode ? *fault->exitCode : 0;
  // An explicit effect wins over the code, so a run can fail and still change the machine, or
  // succeed and change nothing. Without it, the reboot codes apply the change and other nonzero
  // codes do not.
  const bool effect = fault && fault->effect ? *fault->effect : is_success(code);
  // Applied only after the installer output has been streamed, so the state file does not show
  // this run's change while the installer still appears to work.
  if (effect && !update_state(state_path, plan.change, error)) {
    write_stderr("winget simulator: " + error + "\n");
    finish(log, 1);
  }
  if (!(fault && fault->stdoutText)) {
    std::string last = code == 0           ? plan.done_message
                       : is_success(code) ? plan.done_message + ". Restart your PC to finish installation."
                                          : "Installer failed with exit code: " + std::to_string(code);
    // noFinalNewline leaves the last line unterminated, so a reader must also handle text that
    // ends without CR LF.
    write_stdout(output.noFinalNewline ? last : last + "\r\n");
  }
  if (fault) leave_lingering_process(*fault);
  finish(log, code);
}

}  // namespace vantora::sim
