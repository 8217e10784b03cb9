/*
 * Tests how requested tool ids become planned jobs, and when the whole request is refused instead.
 * Ids are first resolved against the catalogue by resolve_plan_tools; the tools found then go to
 * build_plan with the request, the detected inventory, the known updates and a probe callback that
 * receives a package id. The error table runs both steps in that order and compares the exact
 * error, while the success tests hand build_plan tools taken straight from the catalogue. Expected
 * jobs use the same lookup helpers, so they carry whole catalogue entries.
 */
#include "core/plan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/queue_texts.hpp"
#include "tests/support/queue_fakes.hpp"

namespace vantora {
namespace {

using ::testing::ElementsAre;

// Loaded on the first call; later calls return the same vector. A failed load is reported in
// whichever test calls first, and leaves an empty list.
const std::vector<Tool>& catalog() {
  static const std::vector<Tool> tools = [] {
    Result<std::vector<Tool>> loaded = load_catalog();
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : std::vector<Tool>{};
  }();
  return tools;
}

// The id must exist in the catalogue, since the lookup result is dereferenced directly.
Tool tool(std::string_view id) { return *find_tool(catalog(), id); }

// The package must be a channel of that tool, because the result is dereferenced directly. Jobs
// planned for a chosen or detected channel are compared with this form.
Tool on_channel(std::string_view id, std::string_view package) { return *select_channel(tool(id), package); }

// A nullopt package stands for a detection that names no package, as in the uninstall case with
// status "unknown".
Detection detected(std::string tool_id, std::optional<std::string> package, std::string status = "installed") {
  Detection d;
  d.toolId = std::move(tool_id);
  d.status = std::move(status);
  d.packageId = std::move(package);
  return d;
}

// {"nope", "nope"} gives unknown_tool, so an unknown id is reported ahead of the repeat it also
// forms. {"git", "Git"} is unknown too, not a duplicate, because ids are case-sensitive.
TEST(PlanResolve, RepeatsAndUnknownIdsAreRefusedInRequestOrder) {
  struct Case {
    std::vector<std::string> ids;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {{"git", "node"}, std::nullopt},
      {{"git", "node", "git"}, std::string(texts::duplicate_tool)},
      {{"nope", "nope"}, std::string(texts::unknown_tool)},
      {{"git", "Git"}, std::string(texts::unknown_tool)},
  };
  for (const Case& c : cases) {
    Result<std::vector<Tool>> resolved = resolve_plan_tools(c.ids, catalog());
    if (c.error) {
      ASSERT_FALSE(resolved.ok());
      EXPECT_EQ(resolved.error(), *c.error);
    } else {
      ASSERT_TRUE(resolved.ok()) << resolved.error();
      // One tool comes back per id. The fatal check also keeps at(0) from running on a short list.
      ASSERT_EQ(resolved->size(), c.ids.size());
      EXPECT_EQ(resolved->at(0), tool("git"));
    }
  }
}

struct PlanErrorCase {
  // Used as the test name suffix, so GoogleTest needs it to be unique here and made of letters,
  // digits and underscores only.
  std::string label;
  StartOperationRequest request;
  std::vector<Detection> inventory;
  std::vector<UpdateRecord> updates;
  std::string expected;
};

class PlanBuildErrors : public ::testing::TestWithParam<PlanErrorCase> {};

// Resolving must succeed first, so the expected error can come only from build_plan. The probe
// always answers true, so no refusal here rests on a negative answer.
TEST_P(PlanBuildErrors, RefusesTheWholeRequest) {
  const PlanErrorCase& c = GetParam();
  Result<std::vector<Tool>> tools = resolve_plan_tools(c.request.toolIds, catalog());
  ASSERT_TRUE(tools.ok());
  Result<std::vector<PlannedJob>> plan =
      build_plan(c.request, *tools, c.inventory, c.updates, [](const std::string&) { return true; });
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error(), c.expected);
}

// Both maps are keyed by tool id: expected holds the version confirmed for an upgrade, packages
// the chosen package.
StartOperationRequest request(std::vector<std::string> ids, JobAction action,
                              std::map<std::string, std::string> expected = {},
                              std::map<std::string, std::string> packages = {}) {
  return StartOperationRequest{std::move(ids), action, true, std::move(expected), std::move(packages)};
}

const UpdateRecord git_update{"git", "2.44.0", "2.45.1", "Git.Git"};

// Close neighbours are told apart here. An upgrade without a known update gives no_channel, but
// naming a package as well gives update_channel_changed. Versions are compared exactly: "2.45.1 "
// with its trailing space does not match "2.45.1". In the last case node has no update, so the
// valid git upgrade after it is refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanBuildErrors,
    ::testing::Values(
        PlanErrorCase{"install_on_another_tools_package", request({"git"}, JobAction::install, {}, {{"git", "OpenJS.NodeJS.LTS"}}),
                      {}, {}, "Katalog dışı paket kanalı reddedildi."},
        PlanErrorCase{"uninstall_of_unknown_detection", request({"git"}, JobAction::uninstall),
                      {detected("git", std::nullopt, "unknown")}, {}, std::string(texts::no_channel)},
        PlanErrorCase{"uninstall_without_detection", request({"git"}, JobAction::uninstall), {}, {},
                      std::string(texts::no_channel)},
        PlanErrorCase{"upgrade_without_known_update", request({"git"}, JobAction::upgrade, {{"git", "2.45.1"}}), {}, {},
                      std::string(texts::no_channel)},
        PlanErrorCase{"upgrade_with_channel_but_no_known_update",
                      request({"git"}, JobAction::upgrade, {{"git", "2.45.1"}}, {{"git", "Git.Git"}}), {}, {},
                      std::string(texts::update_channel_changed)},
        PlanErrorCase{"upgrade_channel_differs_from_update",
                      request({"node"}, JobAction::upgrade, {{"node", "22.1.0"}}, {{"node", "OpenJS.NodeJS.22"}}), {},
                      {{"node", "20.1.0", "22.1.0", "OpenJS.NodeJS.LTS"}}, std::string(texts::update_channel_changed)},
        PlanErrorCase{"upgrade_without_confirmed_version", request({"git"}, JobAction::upgrade), {}, {git_update},
                      std::string(texts::target_version_changed)},
        PlanErrorCase{"upgrade_confirmed_version_differs_by_one_byte",
                      request({"git"}, JobAction::upgrade, {{"git", "2.45.1 "}}), {}, {git_update},
                      std::string(texts::target_version_changed)},
        PlanErrorCase{"failure_of_a_later_tool_refuses_all",
                      request({"node", "git"}, JobAction::upgrade, {{"git", "2.45.1"}}), {},
                      {git_update}, std::string(texts::no_channel)}),
    [](const ::testing::TestParamInfo<PlanErrorCase>& info) { return info.param.label; });

// The request carries an expected version "9" and git has a known update, yet the job has neither
// target version nor scope.
TEST(PlanBuild, InstallUsesTheCatalogChannelWithoutTargetOrScope) {
  std::vector<Tool> tools = {tool("git")};
  int probes = 0;
  Result<std::vector<PlannedJob>> plan =
      build_plan(request({"git"}, JobAction::install, {{"git", "9"}}), tools, {}, {git_update},
                 [&](const std::string&) { return ++probes, true; });
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_THAT(*plan, ElementsAre(PlannedJob{std::nullopt, tool("git"), std::nullopt, std::nullopt, JobAction::install}));
  EXPECT_EQ(probes, 0);
}

// The channel comes from the request for the install and from the inventory for the uninstall.
// Both plans succeed although the probe answers false.
TEST(PlanBuild, ChosenChannelAndDetectedChannelAreUsed) {
  Result<std::vector<PlannedJob>> install =
      build_plan(request({"node"}, JobAction::install, {}, {{"node", "OpenJS.NodeJS.22"}}), {tool("node")}, {}, {},
                 [](const std::string&) { return false; });
  ASSERT_TRUE(install.ok());
  EXPECT_EQ(install->at(0).tool, on_channel("node", "OpenJS.NodeJS.22"));

  Result<std::vector<PlannedJob>> uninstall =
      build_plan(request({"python"}, JobAction::uninstall), {tool("python")},
                 {detected("python", "Python.Python.3.12")}, {}, [](const std::string&) { return false; });
  ASSERT_TRUE(uninstall.ok());
  EXPECT_EQ(uninstall->at(0).tool, on_channel("python", "Python.Python.3.12"));
  EXPECT_EQ(uninstall->at(0).action, JobAction::uninstall);
}

// A true answer from the probe splits one upgrade into two jobs. The install's leading 1 is the
// zero-based position of the uninstall in the whole plan, where git holds 0; counting within the
// tool would give 0 and point at git.
TEST(PlanBuild, UserOnlyCompassUpgradeBecomesUninstallThenDependentMachineInstall) {
  const UpdateRecord compass{"mongo-compass", "1.40.0", "1.44.0", "MongoDB.Compass.Full"};
  // Each confirmed version equals the one in its update record, or the request would be refused
  // with target_version_changed.
  const auto req = request({"git", "mongo-compass"}, JobAction::upgrade,
                           {{"git", "2.45.1"}, {"mongo-compass", "1.44.0"}});
  // Git is upgraded in the same request, yet only the Compass package may reach the probe, and
  // only once.
  std::vector<std::string> probed;
  Result<std::vector<PlannedJob>> plan =
      build_plan(req, {tool("git"), tool("mongo-compass")}, {}, {git_update, compass}, [&](const std::string& id) {
        probed.push_back(id);
        return true;
      });
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_THAT(probed, ElementsAre("MongoDB.Compass.Full"));
  EXPECT_THAT(*plan, ElementsAre(
                         PlannedJob{std::nullopt, tool("git"), "2.45.1", std::nullopt, JobAction::upgrade},
                         PlannedJob{std::nullopt, tool("mongo-compass"), std::nullopt, "user", JobAction::uninstall},
                         PlannedJob{1, tool("mongo-compass"), "1.44.0", "machine", JobAction::install}));

  // A probe that cannot confirm the user-only copy keeps the plain upgrade.
  Result<std::vector<PlannedJob>> plain =
      build_plan(req, {tool("git"), tool("mongo-compass")}, {}, {git_update, compass},
                 [](const std::string&) { return false; });
  ASSERT_TRUE(plain.ok());
  EXPECT_THAT(*plain, ElementsAre(
                          PlannedJob{std::nullopt, tool("git"), "2.45.1", std::nullopt, JobAction::upgrade},
                          PlannedJob{std::nullopt, tool("mongo-compass"), "1.44.0", std::nullopt, JobAction::upgrade}));
}

}  // namespace
}  // namespace vantora
