#pragma once
// WinGet's verbs as the program calls them.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantora::sim {

struct CommandLine {
  std::string command;  // export, list, show, install, upgrade, uninstall or --version
  std::map<std::string, std::string> options;
  std::set<std::string> flags;

  std::optional<std::string> option(const std::string& name) const;
  bool flag(const std::string& name) const { return flags.count(name) != 0; }
};

// Parses the arguments after the program name; an unknown command or argument gives `error`.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, std::string& error);

// The name faults and the invocation log use: export, list, upgrade-list, scope-probe, show, install,
// upgrade, uninstall, version (or "invalid" for a command line that did not parse).
std::string verb_of(const CommandLine& command);

// Runs the whole winget.exe process and never returns.
[[noreturn]] void run_winget(const std::vector<std::string>& args);

}  // namespace vantora::sim
