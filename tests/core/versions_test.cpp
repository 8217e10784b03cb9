/*
 * Checks how the versions of a package are listed and how a chosen one is installed. The output of
 * winget show is reduced to version tokens and cached per package; the cached list and an
 * inventory scan then decide the plan, either one install or an uninstall followed by an install
 * that depends on it. Parsing, listing, planning and the complete start are tested separately,
 * with WinGet, scan and launch replaced by fakes. The cache lives in the app's state, and the
 * fixtures lock version_cache_mutex before they touch it.
 */
#include "core/versions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/queue_texts.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/queue_fakes.hpp"

namespace vantora {
namespace {

using testing_support::FakeApp;
using testing_support::TempFolder;
using ::testing::ElementsAre;

// Both the id and a given channel must exist in the catalog. The tool is returned by value because
// the loaded list ends with this call.
Tool catalog_tool(std::string_view id, std::optional<std::string_view> channel = std::nullopt) {
  Result<std::vector<Tool>> tools = load_catalog();
  const Tool* found = find_tool(*tools, id);
  return channel ? *select_channel(*found, *channel) : *found;
}

TEST(VersionTokens, KeepsVersionLinesOnceInOutputOrder) {
  // Mixes what WinGet prints around versions with near misses. Dropped are the progress
  // characters, the header, the repeated 2.45.1, the bare 10, V1.2 with its capital letter, 1.2.3
  // with text after it and the version cut off by an ellipsis. Kept are the indented pre-release,
  // the form with a small v, and the last line although it has no line end.
  const std::string output =
      "\r  \\ \r\rFound Git [Git.Git]\r\n"
      "Version\r\n"
      "-------\r\n"
      "2.45.1\r\n"
      "v2.45.0\r\n"
      "  2024.1.0-beta+7_x  \r\n"
      "2.45.1\r\n"
      "10\r\n"
      "V1.2\r\n"
      "1.2.3 (latest)\r\n"
      "1.0.0-\xe2\x80\xa6\r\n"
      "2.44.0";
  EXPECT_THAT(extract_version_tokens(output), ElementsAre("2.45.1", "v2.45.0", "2024.1.0-beta+7_x", "2.44.0"));
  EXPECT_TRUE(extract_version_tokens("Found Git [Git.Git]\r\nVersion\r\n-------\r\n").empty());
}

// Runs of `winget show --versions` replaced by a script, recording the arguments.
struct FakeShow {
  std::vector<std::vector<std::string>> calls;
  Result<CapturedRun> next = CapturedRun{};
  // The returned function holds this, so it must not outlive the FakeShow.
  ChildRunner runner() {
    return [this](const ChildCommand& command) -> Result<CapturedRun> {
      calls.push_back(command.args);
      return next;
    };
  }
};

class VersionListing : public ::testing::Test {
 protected:
  Result<std::vector<std::string>> list(std::string_view tool, std::string_view package) {
    return package_versions_blocking(app, tool, package, show.runner());
  }
  std::map<std::string, std::vector<std::string>> cache() {
    std::lock_guard lock(app.state().version_cache_mutex);
    return app.state().version_cache;
  }

  TempFolder folder;
  FakeApp app{folder.path()};
  FakeShow show;
};

// A later success replaces the whole list: after 22.2.0 arrives, 22.1.0 and 20.11.1 are gone. The
// three failures that follow must leave that list as it is.
TEST_F(VersionListing, SuccessfulListReplacesTheCacheEntryAndFailuresKeepIt) {
  show.next = CapturedRun{"Version\r\n-------\r\n22.1.0\r\n20.11.1\r\n", "", 0};
  ASSERT_TRUE(list("node", "OpenJS.NodeJS.22").ok());
  EXPECT_THAT(show.calls, ElementsAre(ElementsAre("show", "--id", "OpenJS.NodeJS.22", "--exact", "--source", "winget",
                                                  "--versions", "--disable-interactivity")));
  show.next = CapturedRun{"22.2.0\n", "", 0};
  ASSERT_TRUE(list("node", "OpenJS.NodeJS.22").ok());
  EXPECT_THAT(cache().at("OpenJS.NodeJS.22"), ElementsAre("22.2.0"));

  struct Failure {
    Result<CapturedRun> run;
    std::string expected;
  };
  // The run that fails by exit code still prints 22.3.0, so an unchanged cache shows that its
  // output was not used. The last row ends with code 0 but holds no version, which is an error
  // too.
  const std::vector<Failure> failures = {
      {Error{"No such file or directory"}, "Sürümler alınamadı: No such file or directory"},
      {CapturedRun{"22.3.0\n", "", static_cast<std::int32_t>(0x8A150014u)}, std::string(texts::versions_source_failed)},
      {CapturedRun{"Version\n-------\n", "", 0}, std::string(texts::versions_empty)},
  };
  for (const Failure& f : failures) {
    show.next = f.run;
    Result<std::vector<std::string>> listed = list("node", "OpenJS.NodeJS.22");
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(), f.expected);
  }
  EXPECT_THAT(cache().at("OpenJS.NodeJS.22"), ElementsAre("22.2.0"));
}

// Tool and package are checked against the catalog before anything runs. In the second call the
// package belongs to the catalog, so the unknown tool id alone causes the refusal.
TEST_F(VersionListing, ForeignPackagesAndUnknownToolsNeverStartWinget) {
  Result<std::vector<std::string>> foreign = list("git", "OpenJS.NodeJS.22");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "Katalog dışı paket kanalı reddedildi.");
  Result<std::vector<std::string>> unknown = list("no-such-tool", "Git.Git");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), texts::tool_not_found);
  EXPECT_TRUE(show.calls.empty());
  EXPECT_TRUE(cache().empty());
}

// Without a package the copy is one found on the path alone, as the node cases use it.
Installation copy_of(std::optional<std::string> package, std::optional<std::string> version) {
  return Installation{std::move(package), std::move(version), "winget", true};
}

// One planning case. A set error means the plan must be refused with that text, and plan is not
// compared; otherwise the whole plan must match.
struct PinCase {
  std::string label;
  std::string tool;
  std::string package;
  std::string version;
  std::vector<Installation> installations;
  std::optional<VersionReplacement> replacement;
  std::optional<std::string> error;  // or the plan below
  std::vector<PlannedJob> plan = {};
};

class VersionPlan : public ::testing::TestWithParam<PinCase> {};

TEST_P(VersionPlan, DecidesReplacementAndShape) {
  const PinCase& c = GetParam();
  // One list serves every case, so versions for git and node stand side by side; 3.0 is absent for
  // the case that asks for an unlisted version.
  const std::vector<std::string> cached = {"2.0", "1.0", "20.11.1", "22.1.0"};
  Result<std::vector<PlannedJob>> plan =
      plan_version_installation(catalog_tool(c.tool), c.package, c.version, cached, c.installations, c.replacement);
  if (c.error) {
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error(), *c.error);
  } else {
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(*plan, c.plan);
  }
}

// depends_on_step is the index of an earlier step in the same plan, so 0 on an install ties it to
// the uninstall in front.
PlannedJob pinned(JobAction action, Tool tool, std::string version,
                  std::optional<std::size_t> depends_on_step = {}) {
  return PlannedJob{depends_on_step, std::move(tool), std::move(version), std::nullopt, action};
}

const std::string git = "Git.Git";
const std::string node22 = "OpenJS.NodeJS.22";

// An installed copy with another version needs a replacement that names exactly that copy:
// agreeing to 0.9 while 1.0 is installed is refused. Python channels may stand side by side, but a
// node copy on a different channel conflicts and is uninstalled first. A node copy without a
// package also blocks the install, and naming the requested channel does not help. A second copy
// beside the agreed one is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionPlan,
    ::testing::Values(
        PinCase{"nothing_installed", "git", git, "2.0", {}, std::nullopt, std::nullopt,
                {pinned(JobAction::install, catalog_tool("git"), "2.0")}},
        PinCase{"nothing_to_replace", "git", git, "2.0", {}, VersionReplacement{git, "1.0"},
                std::string(texts::replacement_gone)},
        PinCase{"version_not_listed", "git", git, "3.0", {}, std::nullopt, std::string(texts::version_not_in_list)},
        PinCase{"package_of_another_tool", "git", node22, "2.0", {}, std::nullopt,
                std::string("Katalog dışı paket kanalı reddedildi.")},
        PinCase{"same_version_installed_is_a_plain_plan", "git", git, "2.0", {copy_of(git, "2.0")}, std::nullopt,
                std::nullopt, {pinned(JobAction::install, catalog_tool("git"), "2.0")}},
        PinCase{"replacement_needs_consent", "git", git, "2.0", {copy_of(git, "1.0")}, std::nullopt,
                std::string(texts::replacement_needs_consent)},
        PinCase{"agreed_replacement", "git", git, "2.0", {copy_of(git, "1.0")}, VersionReplacement{git, "1.0"},
                std::nullopt,
                {pinned(JobAction::uninstall, catalog_tool("git"), "1.0"),
                 pinned(JobAction::install, catalog_tool("git"), "2.0", 0)}},
        PinCase{"replacement_of_another_version", "git", git, "2.0", {copy_of(git, "1.0")},
                VersionReplacement{git, "0.9"}, std::string(texts::installed_copy_changed)},
        PinCase{"other_channels_do_not_conflict", "python", "Python.Python.3.12", "2.0",
                {copy_of("Python.Python.3.13", "3.13.1")}, std::nullopt, std::nullopt,
                {pinned(JobAction::install, catalog_tool("python", "Python.Python.3.12"), "2.0")}},
        PinCase{"node_on_another_channel_conflicts", "node", node22, "22.1.0", {copy_of("OpenJS.NodeJS.LTS", "20.11.1")},
                VersionReplacement{"OpenJS.NodeJS.LTS", "20.11.1"}, std::nullopt,
                {pinned(JobAction::uninstall, catalog_tool("node", "OpenJS.NodeJS.LTS"), "20.11.1"),
                 pinned(JobAction::install, catalog_tool("node", node22), "22.1.0", 0)}},
        PinCase{"node_only_on_path", "node", node22, "22.1.0", {copy_of(std::nullopt, "v20.11.1")}, std::nullopt,
                std::string(texts::replacement_needs_consent)},
        PinCase{"node_only_on_path_cannot_be_replaced", "node", node22, "22.1.0", {copy_of(std::nullopt, "v20.11.1")},
                VersionReplacement{node22, "v20.11.1"}, std::string(texts::installed_copy_changed)},
        PinCase{"node_on_channel_and_path", "node", node22, "22.1.0",
                {copy_of(node22, "20.11.1"), copy_of(std::nullopt, "v20.11.1")}, VersionReplacement{node22, "20.11.1"},
                std::string(texts::several_installations)}),
    [](const ::testing::TestParamInfo<PinCase>& info) { return info.param.label; });

class VersionInstallation : public ::testing::Test {
 protected:
  // The functions read the fixture's members when called, so a test can change windows_11 or
  // inventory between starts. launch just records the jobs and runs none, so admitted jobs stay in
  // the queue unfinished.
  OperationServices services() {
    OperationServices s;
    s.is_windows_11 = [this] { return windows_11; };
    s.scan = [this]() -> Result<std::vector<Detection>> {
      ++scans;
      return inventory;
    };
    s.user_only_probe = [](const std::string&) { return false; };
    s.launch = [this](AppHandle&, std::vector<QueuedJob> jobs) { launched.push_back(std::move(jobs)); };
    return s;
  }
  Status start(StartVersionRequest request) { return start_version_installation(app, request, services()); }
  void cache(std::string package, std::vector<std::string> versions) {
    std::lock_guard lock(app.state().version_cache_mutex);
    app.state().version_cache[package] = std::move(versions);
  }

  TempFolder folder;
  FakeApp app{folder.path()};
  bool windows_11 = true;
  std::vector<Detection> inventory;
  int scans = 0;
  std::vector<std::vector<QueuedJob>> launched;
};

TEST_F(VersionInstallation, ChecksBeforeTheScanRunWithoutIt) {
  struct Case {
    StartVersionRequest request;
    bool windows_11;
    std::string expected;
  };
  // The version cache is empty in all four cases, so the first three also prove that their checks
  // come before the lookup of cached versions.
  const std::vector<Case> cases = {
      {{"git", git, "2.0", std::nullopt, false}, true, std::string(texts::version_agreement_required)},
      {{"git", git, "2.0", std::nullopt, true}, false, std::string(texts::version_windows_11_required)},
      {{"nope", git, "2.0", std::nullopt, true}, true, std::string(texts::tool_not_found)},
      {{"git", git, "2.0", std::nullopt, true}, true, std::string(texts::versions_not_loaded)},
  };
  for (const Case& c : cases) {
    windows_11 = c.windows_11;
    Status result = start(c.request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_EQ(scans, 0);
  EXPECT_TRUE(app.queue().jobs.empty());
}

TEST_F(VersionInstallation, ScanDecidesThenThePlanIsAdmitted) {
  cache(git, {"2.0", "1.0"});
  Detection failed{"git", "unknown", {}, {}, {}, std::string("WinGet başlatılamadı: x")};
  struct Case {
    std::vector<Detection> inventory;
    std::string expected;
  };
  // Both rows pass the earlier checks because the versions are cached. A tool absent from the scan
  // and one whose status is unknown give different errors.
  const std::vector<Case> cases = {
      {{}, std::string(texts::tool_not_scanned)},
      {{failed}, std::string(texts::version_scan_unknown)},
  };
  for (const Case& c : cases) {
    inventory = c.inventory;
    Status result = start({"git", git, "2.0", std::nullopt, true});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }

  inventory = {Detection{"git", "installed", "1.0", git, {copy_of(git, "1.0")}, std::nullopt}};
  ASSERT_TRUE(start({"git", git, "2.0", VersionReplacement{git, "1.0"}, true}).ok());
  const Snapshot queue = app.queue();
  ASSERT_EQ(queue.jobs.size(), 2u);
  EXPECT_EQ(queue.jobs[0].action, JobAction::uninstall);
  EXPECT_EQ(queue.jobs[0].targetVersion, "1.0");
  EXPECT_EQ(queue.jobs[1].targetVersion, "2.0");
  // The plan's step index has become the id of the queued uninstall job.
  EXPECT_EQ(queue.jobs[1].dependsOn, queue.jobs[0].id);
  EXPECT_EQ(launched.size(), 1u);

  // The same request again: the two jobs are still unfinished because launch did not run them, and
  // a busy queue refuses a new plan.
  Status busy = start({"git", git, "2.0", VersionReplacement{git, "1.0"}, true});
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), texts::queue_busy);
}

}  // namespace
}  // namespace vantora
