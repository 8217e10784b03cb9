#pragma once
// Installing one exact version of a tool: the versions WinGet offers for a package channel (remembered in
// the version cache for the life of the process), and the plan that installs a chosen version, first
// removing the installed copy when the user agreed to replace it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/admission.hpp"
#include "core/app_state.hpp"
#include "core/catalog.hpp"
#include "core/inventory.hpp"
#include "core/plan.hpp"
#include "core/records.hpp"

namespace vantora {

// The version lines of `winget show --versions` output, trimmed, in output order, each once.
std::vector<std::string> extract_version_tokens(std::string_view output);

// The blocking step of get_package_versions: lists the versions of one of the tool's channels and stores
// the list in the version cache. WinGet is not started for a package outside the tool's channels.
Result<std::vector<std::string>> package_versions_blocking(AppHandle& app, std::string_view tool_id,
                                                           std::string_view package_id);
Result<std::vector<std::string>> package_versions_blocking(AppHandle& app, std::string_view tool_id,
                                                           std::string_view package_id, const ChildRunner& run);

// The installations that a pinned install of `version` through `package_id` would collide with, in order.
std::vector<const Installation*> find_installation(const Tool& tool, std::string_view package_id,
                                                   std::string_view version,
                                                   const std::vector<Installation>& installations);

// The plan for one version: a plain install, or the removal of the agreed copy followed by the install.
Result<std::vector<PlannedJob>> plan_version_installation(const Tool& tool, std::string_view package_id,
                                                          std::string_view version,
                                                          const std::vector<std::string>& cached_versions,
                                                          const std::vector<Installation>& installations,
                                                          const std::optional<VersionReplacement>& replacement);

// The checks before and after a fresh inventory scan, then plan_version_installation.
Result<std::vector<PlannedJob>> plan_version_installation_blocking(
    AppHandle& app, std::string_view tool_id, std::string_view package_id, std::string_view version,
    const std::optional<VersionReplacement>& replacement,
    const std::function<Result<std::vector<Detection>>()>& scan);

// The arguments of start_version_installation as the command layer read them.
struct StartVersionRequest {
  std::string toolId;
  std::string packageId;
  std::string version;
  std::optional<VersionReplacement> replacement;
  bool agreementsAccepted = false;
};

// The body of start_version_installation: success once the plan is admitted, or one error text.
Status start_version_installation(AppHandle& app, const StartVersionRequest& request);
Status start_version_installation(AppHandle& app, const StartVersionRequest& request,
                                  const OperationServices& services);

}  // namespace vantora
