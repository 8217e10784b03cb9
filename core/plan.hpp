#pragma once
// Turning a user's request into plan steps: pure functions over the catalog, a fresh inventory and the
// last known updates. No locks, no processes; the caller supplies the inventory and the scope answer.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/catalog.hpp"
#include "core/records.hpp"

namespace vantora {

// One step of a plan, in plan order. `tool.packageId` is already the chosen channel.
struct PlannedJob {
  // Position in the plan of an earlier step that must succeed or be skipped first (admission turns it into
  // that step's job id, `QueuedJob::dependsOn`).
  std::optional<std::size_t> dependsOnStep;
  Tool tool;
  std::optional<std::string> targetVersion;
  std::optional<std::string> scope;  // "user", "machine", or WinGet's default
  JobAction action = JobAction::install;
  bool operator==(const PlannedJob&) const = default;
};

// An admitted step as the runner receives it.
struct QueuedJob {
  std::string jobId;
  Tool tool;
  std::optional<std::string> targetVersion;
  std::optional<std::string> dependsOn;  // job id
  std::optional<std::string> scope;
  JobAction action = JobAction::install;
  bool operator==(const QueuedJob&) const = default;
};

// The arguments of start_operation as the command layer read them.
struct StartOperationRequest {
  std::vector<std::string> toolIds;
  JobAction action = JobAction::install;
  bool agreementsAccepted = false;
  std::map<std::string, std::string> expectedVersions;
  std::map<std::string, std::string> packageIds;  // absent or null reads as empty
};

// Whether a package is confirmed installed for the current user only. Only a confirmed answer counts:
// a probe that could not tell must answer false, so an upgrade never becomes uninstall plus install on
// a guess.
using UserOnlyProbe = std::function<bool(const std::string& package_id)>;

// The tool whose upgrade must first remove a copy installed for the current user only.
inline constexpr std::string_view user_scope_split_tool = "mongo-compass";

// Copies of the catalog tools in request order; a repeated or unknown id is refused.
Result<std::vector<Tool>> resolve_plan_tools(const std::vector<std::string>& tool_ids,
                                             const std::vector<Tool>& catalog);

// The steps for already resolved tools (request order) against a fresh inventory and a copy of the known
// updates. The probe runs only for an upgrade of the user-scope split tool.
Result<std::vector<PlannedJob>> build_plan(const StartOperationRequest& request, const std::vector<Tool>& tools,
                                           const std::vector<Detection>& inventory,
                                           const std::vector<UpdateRecord>& known_updates,
                                           const UserOnlyProbe& user_only_probe);

}  // namespace vantora
