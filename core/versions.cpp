/*
 * Lists the versions of a package channel and turns a chosen one into queue steps.
 * package_versions_blocking must have filled the version cache for the package first, because
 * planning refuses a version that is not in the cached list. start_version_installation checks
 * consent and the Windows version, has the plan built from the catalog, the cache and a fresh
 * scan, and hands it to the queue. The planning rules themselves sit in plan_version_installation,
 * which works on its arguments alone and takes no lock. Each refusal comes back as an error text
 * before anything is enqueued.
 */
#include "core/versions.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "core/queue_texts.hpp"
#include "core/text.hpp"
#include "core/winget.hpp"
#include "platform/process.hpp"

namespace vantora {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Tells version lines from the headings and rulers around them. "22.11.0" and "v1.2-rc1" pass;
// "Version" fails on its capital V, "-----" on its first character, and a line with inner blanks
// on the character set.
bool is_version_text(std::string_view line) {
  if (line.empty()) return false;
  if (!is_ascii_digit(line.front()) && line.front() != 'v') return false;
  if (line.find('.') == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.end(), [](char c) {
    return is_ascii_digit(c) || is_ascii_letter(c) || c == '.' || c == '+' || c == '-' || c == '_';
  });
}

// `depends_on_step` is the index of an earlier step in the same plan, or empty for a step that
// waits for none.
PlannedJob pinned_step(Tool tool, std::optional<std::string> version, JobAction action,
                       std::optional<std::size_t> depends_on_step) {
  return PlannedJob{depends_on_step, std::move(tool), std::move(version), std::nullopt, action};
}

}  // namespace

std::vector<std::string> extract_version_tokens(std::string_view output) {
  std::vector<std::string> versions;
  // Holds views into the strings of `lines`, which therefore must stay alive and unchanged during
  // the loop. The returned versions are copies.
  std::set<std::string_view> seen;
  const std::vector<std::string> lines = split_lines(output);
  for (const std::string& raw : lines) {
    const std::string_view line = trim_whitespace(raw);
    if (!is_version_text(line) || seen.count(line) != 0) continue;
    seen.insert(line);
    versions.emplace_back(line);
  }
  return versions;
}

Result<std::vector<std::string>> package_versions_blocking(AppHandle& app, std::string_view tool_id,
                                                           std::string_view package_id) {
  return package_versions_blocking(app, tool_id, package_id,
                                   [](const ChildCommand& command) { return run_captured(command); });
}

Result<std::vector<std::string>> package_versions_blocking(AppHandle& app, std::string_view tool_id,
                                                           std::string_view package_id, const ChildRunner& run) {
  Result<std::vector<Tool>> catalog = load_catalog();
  if (!catalog) return Error{catalog.error()};
  const Tool* tool = find_tool(*catalog, tool_id);
  if (tool == nullptr) return Error{std::string(texts::tool_not_found)};
  // Unknown tools and packages are turned away here, before a process is started.
  Result<Tool> channel = select_channel(*tool, package_id);
  if (!channel) return Error{channel.error()};

  ChildCommand command = winget_command();
  command.args = winget_show_versions_args(channel->packageId);
  Result<CapturedRun> listed = run(command);
  // A failed start, a failing exit code and an empty list each get their own text. All three
  // return before the cache is touched, so a list stored earlier remains usable.
  if (!listed) return Error{std::string(texts::versions_start_failed_prefix) + listed.error()};
  if (listed->exit_code != 0) return Error{std::string(texts::versions_source_failed)};
  std::vector<std::string> versions = extract_version_tokens(decode_utf8_lossy(listed->out));
  if (versions.empty()) return Error{std::string(texts::versions_empty)};

  AppState& state = app.state();
  // Locked only once WinGet has finished, so planning for other packages is not held up by a slow
  // listing. A new list replaces the old one.
  std::lock_guard lock(state.version_cache_mutex);
  state.version_cache[channel->packageId] = versions;
  return versions;
}

std::vector<const Installation*> find_installation(const Tool& tool, std::string_view package_id,
                                                   std::string_view version,
                                                   const std::vector<Installation>& installations) {
  // Points into `installations`, so the result is valid only while that vector stays unchanged.
  std::vector<const Installation*> conflicts;
  for (const Installation& installation : installations) {
    // A missing package id or version counts as different. Pinning 1.1 of package A conflicts with
    // an installed A 1.0 or an A of unknown version, but not with A 1.1. A copy from package B
    // conflicts only when the tool is Node.js.
    const bool same_package = installation.packageId && *installation.packageId == package_id;
    const bool same_version = installation.version && *installation.version == version;
    // Node.js copies of any channel, or found on PATH, all answer to the same command.
    const bool conflict = tool.id == "node" ? !(same_package && same_version) : same_package && !same_version;
    if (conflict) conflicts.push_back(&installation);
  }
  return conflicts;
}

Result<std::vector<PlannedJob>> plan_version_installation(const Tool& tool, std::string_view package_id,
                                                          std::string_view version,
                                                          const std::vector<std::string>& cached_versions,
                                                          const std::vector<Installation>& installations,
                                                          const std::optional<VersionReplacement>& replacement) {
  Result<Tool> install_tool = select_channel(tool, package_id);
  if (!install_tool) return Error{install_tool.error()};
  // Compared as exact text, so "v1.2" is refused when the list holds "1.2".
  if (std::find(cached_versions.begin(), cached_versions.end(), version) == cached_versions.end()) {
    return Error{std::string(texts::version_not_in_list)};
  }
  const std::vector<const Installation*> conflicts = find_installation(tool, package_id, version, installations);
  if (conflicts.empty()) {
    // The user agreed to remove a copy that no longer conflicts, so the request rests on an
    // outdated view and is refused instead of becoming a plain install.
    if (replacement) return Error{std::string(texts::replacement_gone)};
    return std::vector<PlannedJob>{
        pinned_step(std::move(*install_tool), std::string(version), JobAction::install, std::nullopt)};
  }
  // One agreement covers one copy, so two or more conflicts cannot be resolved here.
  if (conflicts.size() > 1) return Error{std::string(texts::several_installations)};
  if (!replacement) return Error{std::string(texts::replacement_needs_consent)};
  const Installation& current = *conflicts.front();
  // Consent holds only for the very copy the user saw. A copy without a package id, such as a
  // Node.js found on PATH, can never match and is not removed.
  if (!current.packageId || !current.version || *current.packageId != replacement->packageId ||
      *current.version != replacement->version) {
    return Error{std::string(texts::installed_copy_changed)};
  }
  // For Node.js the copy to remove may come from another channel than the one to install, so its
  // tool entry is selected separately.
  Result<Tool> removal_tool = select_channel(tool, replacement->packageId);
  if (!removal_tool) return Error{removal_tool.error()};
  // The 0 ties the install to the removal, the first step. Replacing 1.0 with 1.1 gives step 0,
  // uninstall 1.0, and step 1, install 1.1 depending on step 0.
  return std::vector<PlannedJob>{
      pinned_step(std::move(*removal_tool), replacement->version, JobAction::uninstall, std::nullopt),
      pinned_step(std::move(*install_tool), std::string(version), JobAction::install, 0),
  };
}

Result<std::vector<PlannedJob>> plan_version_installation_blocking(
    AppHandle& app, std::string_view tool_id, std::string_view package_id, std::string_view version,
    const std::optional<VersionReplacement>& replacement,
    const std::function<Result<std::vector<Detection>>()>& scan) {
  AppState& state = app.state();
  Result<std::vector<Tool>> catalog = load_catalog();
  if (!catalog) return Error{catalog.error()};
  const Tool* tool = find_tool(*catalog, tool_id);
  if (tool == nullptr) return Error{std::string(texts::tool_not_found)};

  std::vector<std::string> cached;
  {
    // Looked up before the scan, so a missing list fails without that work. The copy lets the lock
    // go before the scan begins.
    std::lock_guard lock(state.version_cache_mutex);
    auto found = state.version_cache.find(std::string(package_id));
    if (found == state.version_cache.end()) return Error{std::string(texts::versions_not_loaded)};
    cached = found->second;
  }

  Result<std::vector<Detection>> inventory = scan();
  if (!inventory) return Error{inventory.error()};
  // Points into `inventory`, which lives until the plan is built; the plan keeps its own copies.
  const Detection* detection = nullptr;
  for (const Detection& candidate : *inventory) {
    if (candidate.toolId == tool->id) {
      detection = &candidate;
      break;
    }
  }
  if (detection == nullptr) return Error{std::string(texts::tool_not_scanned)};
  // An entry of a failed WinGet step (also a Node.js found only on PATH after such a failure) proves nothing.
  if (!is_conclusive(*detection)) return Error{std::string(texts::version_scan_unknown)};
  return plan_version_installation(*tool, package_id, version, cached, detection->installations, replacement);
}

Status start_version_installation(AppHandle& app, const StartVersionRequest& request) {
  return start_version_installation(app, request, default_operation_services(app));
}

Status start_version_installation(AppHandle& app, const StartVersionRequest& request,
                                  const OperationServices& services) {
  // The two cheap refusals come first, so neither WinGet nor the scan is involved in a request
  // that cannot go ahead.
  if (!request.agreementsAccepted) return Error{std::string(texts::version_agreement_required)};
  if (!services.is_windows_11()) return Error{std::string(texts::version_windows_11_required)};
  Result<std::vector<PlannedJob>> plan = plan_version_installation_blocking(
      app, request.toolId, request.packageId, request.version, request.replacement, services.scan);
  if (!plan) return Error{plan.error()};
  return enqueue_plan(app, app.state(), *plan, services.launch);
}

}  // namespace vantora
