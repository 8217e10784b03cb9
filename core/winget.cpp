/*
 * Builds the WinGet command lines used for listing, probing and changing packages, and interprets
 * some of the answers. The argument builders only assemble strings; run_winget starts the process
 * for the scope probes and the version query. Probe answers have three values, so that a failed
 * run is never taken for a package that is absent. The Windows 11 test reads the build number from
 * the registry and decides alone whether the system counts as supported, whatever WinGet answers.
 */
#include "core/winget.hpp"

#include "core/text.hpp"
#include "platform/registry.hpp"

namespace vantora {
namespace {

constexpr std::string_view current_version_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view build_number_value = "CurrentBuildNumber";

// Copies each part, so the argument list does not depend on the views passed in.
std::vector<std::string> strings(std::initializer_list<std::string_view> parts) {
  std::vector<std::string> out;
  out.reserve(parts.size());
  for (std::string_view part : parts) out.emplace_back(part);
  return out;
}

Result<CapturedRun> run_winget(std::vector<std::string> args) {
  ChildCommand command = winget_command();
  command.args = std::move(args);
  return run_captured(command);
}

}  // namespace

// Comes without arguments; the caller fills in `args` before running it.
ChildCommand winget_command() { return ChildCommand{std::string(winget_program), {}}; }

ChildCommand node_version_command() { return ChildCommand{std::string(node_program), {"--version"}}; }

// Interactivity is disabled here and in the other package commands because a captured child has
// nobody to answer a prompt.
std::vector<std::string> winget_export_args(std::string_view export_path) {
  return strings({"export", "--output", export_path, "--include-versions", "--source", "winget",
                  "--disable-interactivity"});
}

std::vector<std::string> winget_list_args() {
  return strings({"list", "--source", "winget", "--disable-interactivity"});
}

std::vector<std::string> winget_upgrade_list_args() {
  return strings({"list", "--upgrade-available", "--source", "winget", "--disable-interactivity"});
}

// `--exact` keeps the id from matching as part of a longer one.
std::vector<std::string> winget_show_versions_args(std::string_view package_id) {
  return strings({"show", "--id", package_id, "--exact", "--source", "winget", "--versions",
                  "--disable-interactivity"});
}

std::vector<std::string> winget_scope_probe_args(std::string_view package_id, std::string_view scope) {
  return strings({"list", "--id", package_id, "--exact", "--source", "winget", "--scope", scope,
                  "--disable-interactivity"});
}

std::vector<std::string> winget_version_args() { return strings({"--version"}); }

Result<std::vector<std::string>> winget_operation_args(std::string_view package_id, JobAction action,
                                                       const std::optional<std::string>& target_version,
                                                       const std::optional<std::string>& scope) {
  // Checked first so that no list is built for a job that cannot run.
  if (action == JobAction::upgrade && !target_version) return Error{std::string(missing_upgrade_target_error)};

  // Any action other than install and upgrade ends up as "uninstall", so a new JobAction needs its
  // own branch here.
  std::string_view verb = action == JobAction::install   ? "install"
                          : action == JobAction::upgrade ? "upgrade"
                                                         : "uninstall";
  std::vector<std::string> args = strings({verb, "--id", package_id, "--exact", "--source", "winget", "--silent",
                                           "--disable-interactivity", "--accept-source-agreements"});
  // Package agreements concern installing and upgrading, so the uninstall command goes without
  // this option.
  if (action != JobAction::uninstall) args.emplace_back("--accept-package-agreements");
  if (scope) {
    args.emplace_back("--scope");
    args.push_back(*scope);
  }
  // A given version pins all three verbs, uninstall included. Without one, an install gets
  // `--no-upgrade`, since WinGet would otherwise turn installing a present package into an
  // upgrade. An install for scope "user" without a version thus ends in `--scope user
  // --no-upgrade`.
  if (target_version) {
    args.emplace_back("--version");
    args.push_back(*target_version);
  } else if (action == JobAction::install) {
    args.emplace_back("--no-upgrade");
  }
  return args;
}

ProbeAnswer scope_probe_answer(const Result<CapturedRun>& run, std::string_view package_id) {
  if (!run) return ProbeAnswer::unknown;
  // This code is a real answer, "not installed", while any other failing code leaves the question
  // open.
  if (run->exit_code == winget_no_package_found) return ProbeAnswer::no;
  if (run->exit_code != 0) return ProbeAnswer::unknown;
  // The lines are strings of their own, so they outlive the temporary decoded text.
  for (const std::string& line : split_lines(decode_utf8_lossy(run->out))) {
    for (std::string_view token : split_whitespace(line)) {
      // Whole tokens are compared, so a row for "Git.Git.Beta" does not count as "Git.Git".
      if (equals_ignore_ascii_case(token, package_id)) return ProbeAnswer::yes;
    }
  }
  return ProbeAnswer::no;
}

ProbeAnswer probe_install_scope(std::string_view package_id, std::string_view scope) {
  return scope_probe_answer(run_winget(winget_scope_probe_args(package_id, scope)), package_id);
}

ProbeAnswer probe_user_only_install(std::string_view package_id) {
  ProbeAnswer user = probe_install_scope(package_id, "user");
  // Without a certain user copy the second probe cannot change the outcome, so "no" and "unknown"
  // are passed on and one WinGet run is saved.
  if (user != ProbeAnswer::yes) return user;
  // The answer is turned round: a machine copy as well means not user-only, and no machine copy
  // means user-only. If this probe fails, the result is unknown.
  switch (probe_install_scope(package_id, "machine")) {
    case ProbeAnswer::yes:
      return ProbeAnswer::no;
    case ProbeAnswer::no:
      return ProbeAnswer::yes;
    case ProbeAnswer::unknown:
      break;
  }
  return ProbeAnswer::unknown;
}

std::optional<std::uint32_t> parse_build_number(std::string_view text) {
  // One leading plus sign is accepted, but "+" alone is refused like empty text.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // "4294967295" is accepted and "4294967296" gives nothing.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_windows_11(const Registry& registry) {
  auto text = registry.read_string(current_version_key, build_number_value);
  // A failed read and an absent value both count as not Windows 11, as does text that is not a
  // number.
  if (!text || !text->has_value()) return false;
  auto build = parse_build_number(**text);
  return build && *build >= windows_11_first_build;
}

bool is_windows_11() { return is_windows_11(system_registry()); }

SystemInfo make_system_info(const Result<CapturedRun>& version_query, bool windows_11) {
  SystemInfo info;
  info.os = std::string(windows_11 ? os_windows_11 : os_unsupported);
  info.arch = std::string(system_arch);
  // If the query fails, `wingetVersion` keeps its default and the other fields are still filled
  // in.
  if (version_query && version_query->exit_code == 0) {
    // The trimmed view points into a temporary, so it is copied into a string within the same
    // expression.
    info.wingetVersion = std::string(trim_whitespace(decode_utf8_lossy(version_query->out)));
  }
  info.supported = windows_11;
  return info;
}

SystemInfo system_info_blocking(const Registry& registry) {
  // The version query first, the registry second.
  Result<CapturedRun> version_query = run_winget(winget_version_args());
  return make_system_info(version_query, is_windows_11(registry));
}

SystemInfo system_info_blocking() { return system_info_blocking(system_registry()); }

}  // namespace vantora
