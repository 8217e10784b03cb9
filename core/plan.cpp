/*
 * Checks a request against the catalog, the inventory and the known updates, and turns it into
 * ordered steps. resolve_plan_tools comes first and supplies the tools for build_plan, which picks
 * a channel per tool, confirms an upgrade's target and narrows the tool to that channel. The first
 * refusal ends the work with an error, so no partial plan is returned.
 */
#include "core/plan.hpp"

#include <set>
#include <utility>

#include "core/queue_texts.hpp"

namespace vantora {
namespace {

template <class Record>
const Record* first_for_tool(const std::vector<Record>& records, const std::string& tool_id) {
  for (const Record& record : records) {
    if (record.toolId == tool_id) return &record;
  }
  return nullptr;
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& map, const std::string& key) {
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// A channel named in the request wins and is not checked here; select_channel later refuses one
// outside the catalog. Otherwise an install uses the main package, an upgrade the update's package
// and an uninstall the detected one. Nullopt also covers a detection without a package id.
std::optional<std::string> choose_channel(const StartOperationRequest& request, const Tool& tool,
                                          const UpdateRecord* update, const Detection* detection) {
  if (auto chosen = lookup(request.packageIds, tool.id)) return chosen;
  switch (request.action) {
    case JobAction::install:
      return tool.packageId;
    case JobAction::upgrade:
      if (update == nullptr) return std::nullopt;
      return update->packageId;
    case JobAction::uninstall:
      if (detection == nullptr) return std::nullopt;
      return detection->packageId;
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<Tool>> resolve_plan_tools(const std::vector<std::string>& tool_ids,
                                             const std::vector<Tool>& catalog) {
  std::vector<Tool> tools;
  std::set<std::string> seen;
  for (const std::string& id : tool_ids) {
    // Checked before the lookup; only ids found in the catalog enter `seen`, so an unknown id is
    // reported as unknown.
    if (seen.count(id) != 0) return Error{std::string(texts::duplicate_tool)};
    const Tool* tool = find_tool(catalog, id);
    if (tool == nullptr) return Error{std::string(texts::unknown_tool)};
    seen.insert(id);
    tools.push_back(*tool);
  }
  return tools;
}

Result<std::vector<PlannedJob>> build_plan(const StartOperationRequest& request, const std::vector<Tool>& tools,
                                           const std::vector<Detection>& inventory,
                                           const std::vector<UpdateRecord>& known_updates,
                                           const UserOnlyProbe& user_only_probe) {
  std::vector<PlannedJob> plan;
  for (const Tool& tool : tools) {
    const UpdateRecord* update = first_for_tool(known_updates, tool.id);
    const Detection* detection = first_for_tool(inventory, tool.id);

    const std::optional<std::string> channel = choose_channel(request, tool, update, detection);
    if (!channel) return Error{std::string(texts::no_channel)};

    std::optional<std::string> target;
    if (request.action == JobAction::upgrade) {
      // `update` can still be null here when the request named the channel itself. An update found
      // for package A does not justify upgrading through B.
      if (update == nullptr || update->packageId != *channel) {
        return Error{std::string(texts::update_channel_changed)};
      }
      const std::optional<std::string> expected = lookup(request.expectedVersions, tool.id);
      // A missing expected version is refused like a different one: if the user confirmed 1.2 and
      // the known update is now 1.3, the plan fails.
      if (!expected || *expected != update->availableVersion) {
        return Error{std::string(texts::target_version_changed)};
      }
      target = update->availableVersion;
    }

    Result<Tool> step_tool = select_channel(tool, *channel);
    if (!step_tool) return Error{step_tool.error()};

    // The probe stands last so that it is asked only when the other two conditions hold.
    if (request.action == JobAction::upgrade && tool.id == user_scope_split_tool && user_only_probe(*channel)) {
      // Taken before the push, so it is the uninstall's own index. With one step already planned,
      // the uninstall sits at 1 and the install at 2 depends on step 1.
      const std::size_t uninstall_position = plan.size();
      plan.push_back(PlannedJob{std::nullopt, *step_tool, std::nullopt, "user", JobAction::uninstall});
      // The target version belongs to the install alone. The tool may be moved here because the
      // uninstall step took a copy.
      plan.push_back(PlannedJob{uninstall_position, std::move(*step_tool), target, "machine", JobAction::install});
      continue;
    }
    plan.push_back(PlannedJob{std::nullopt, std::move(*step_tool), target, std::nullopt, request.action});
  }
  return plan;
}

}  // namespace vantora
