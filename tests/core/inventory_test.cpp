/*
 * Checks how installed tools are detected, from WinGet's answers down to one Detection per catalog
 * tool. A scan asks for the JSON export first, falls back to the list table if the export exits
 * with a failure, and then asks node for its version whatever WinGet said. The first half feeds
 * scan_inventory scripted runs, so that call order and odd output can be pinned down exactly; the
 * second half sends real child commands to a simulated WinGet. Both halves keep the export file in
 * a scratch cache folder, which must be empty again after the scan.
 */
#include "core/inventory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog.hpp"
#include "tests/support/regex_matchers.hpp"
#include "tests/support/state_fakes.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

using state_testing::RecordingApp;
using state_testing::ScratchFolder;
using state_testing::ScriptedRun;
using state_testing::ScriptedRunner;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_support::MatchesPattern;

// The code has its top bit set, so as a signed 32-bit exit code it is negative: 0x8A150014 becomes
// -1978335212. The cast gives the scripted run the same signed form.
constexpr std::int32_t no_package_found = static_cast<std::int32_t>(0x8A150014u);

// Builds the JSON of an export with a single source. Each pair is a package identifier and a
// version; an empty version leaves the "Version" key out altogether. Nothing is escaped, so a
// quote or backslash in an argument would break the JSON.
std::string export_of(const std::vector<std::pair<std::string, std::string>>& packages) {
  std::string text = "{\n\t\"Sources\" : \n\t[\n\t\t{\n\t\t\t\"Packages\" : \n\t\t\t[";
  for (std::size_t i = 0; i < packages.size(); ++i) {
    // The comma goes before every package but the first, which keeps the array valid for zero, one
    // or more packages.
    text += std::string(i ? "," : "") + "\n\t\t\t\t{\n\t\t\t\t\t\"PackageIdentifier\" : \"" + packages[i].first + "\"";
    if (!packages[i].second.empty()) text += ",\n\t\t\t\t\t\"Version\" : \"" + packages[i].second + "\"";
    text += "\n\t\t\t\t}";
  }
  return text + "\n\t\t\t]\n\t\t}\n\t],\n\t\"WinGetVersion\" : \"1.9.25200\"\n}";
}

// The fallback table, with columns padded to the header's offsets. The last row has no Available
// cell and a version with a "< " prefix, so a scan must report 18.0.0 for it and not "< 18.0.0".
const std::string list_table =
    "Name      Id                  Version   Available\r\n"
    "-------------------------------------------------\r\n"
    "Git       Git.Git             2.40.0    2.45.1\r\n"
    "Node.js   OpenJS.NodeJS.LTS   < 18.0.0\r\n";

// The result points into the given vector, so that vector must outlive its use. An unknown id
// gives nullptr, which most callers here dereference at once: they pass ids the catalog is
// expected to hold.
const Detection* find(const std::vector<Detection>& detections, const std::string& id) {
  for (const Detection& detection : detections) {
    if (detection.toolId == id) return &detection;
  }
  return nullptr;
}

// An expected WinGet entry that is not active. Tests that expect the copy to be the one on PATH
// write out the Installation with true instead.
Installation winget(std::string package, std::optional<std::string> version) {
  return Installation{std::move(package), std::move(version), "WinGet", false};
}

class InventoryScan : public ::testing::Test {
 protected:
  // Passes the scripted runner explicitly, so no program is started and each command ends up in
  // runner.calls().
  Result<std::vector<Detection>> scan() { return scan_inventory(app.state(), runner.runner()); }

  // Directory order is unspecified, so the result suits emptiness checks but not comparisons with
  // an ordered list.
  std::vector<std::string> cache_files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(app.state().cache_dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The folder has to be declared before app: app is built from its path, and members are
  // destroyed in reverse, so app goes before the folder it works in.
  ScratchFolder folder;
  RecordingApp app{folder.path()};
  ScriptedRunner runner;
  // The expected order and number of detections come from the catalog itself, so adding a tool
  // there needs no change in the size checks.
  std::vector<Tool> tools = load_catalog().value();
};

TEST_F(InventoryScan, ExportGivesOneDetectionPerToolInCatalogOrder) {
  // The identifier is in lower case to show that matching ignores case and that the detection
  // carries the spelling Git.Git. Microsoft.Edge belongs to no catalog tool here and must leave no
  // trace in the result.
  runner.script("export", {std::nullopt, 0, "", export_of({{"git.git", "2.44.0"}, {"Microsoft.Edge", "120.0"}})});
  // An exit code of 1 makes the probe count for nothing, so node ends up not detected along with
  // the other tools missing from the export.
  runner.script("node", {std::nullopt, 1, ""});
  Result<std::vector<Detection>> result = scan();
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->size(), tools.size());
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const Detection& detection = (*result)[i];
    EXPECT_EQ(detection.toolId, tools[i].id);
    EXPECT_FALSE(detection.issue.has_value());
    if (detection.toolId == "git") {
      EXPECT_EQ(detection, (Detection{"git", "installed", "2.44.0", "Git.Git", {winget("Git.Git", "2.44.0")}, std::nullopt}));
    } else {
      EXPECT_EQ(detection.status, "not_detected") << detection.toolId;
      EXPECT_THAT(detection.installations, IsEmpty());
    }
  }
  // A usable export makes the table query needless: "list" must not show up here.
  EXPECT_THAT(runner.calls(), ElementsAre("export", "node"));
  // The export went to the cache folder under the process id and the time, and is gone.
  std::vector<std::string> args = runner.commands()[0].args;
  // Stops the test before args[2], the path of the export file, would be read past the end.
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(std::filesystem::path(args[2]).parent_path(), app.state().cache_dir);
  EXPECT_THAT(std::filesystem::path(args[2]).filename().string(),
              MatchesPattern("inventory-" + std::to_string(test_support::process_id()) + "-[0-9]+\\.json"));
  EXPECT_THAT(cache_files(), IsEmpty());
}

TEST_F(InventoryScan, FailedExportFallsBackToTheTableWithoutReadingTheFile) {
  // A file the failed export left behind would make every tool unknown if it were read.
  runner.script("export", {std::nullopt, 1, "", "not json"});
  // Version 2.40.0 differs from the other tests' 2.44.0, so it can have come only from this table.
  runner.script("list", {std::nullopt, 0, list_table});
  Result<std::vector<Detection>> result = scan();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*find(*result, "git"),
            (Detection{"git", "installed", "2.40.0", "Git.Git", {winget("Git.Git", "2.40.0")}, std::nullopt}));
  EXPECT_EQ(find(*result, "node")->version, "18.0.0");
  EXPECT_THAT(runner.calls(), ElementsAre("export", "list", "node"));
  EXPECT_THAT(cache_files(), IsEmpty());
}

// Every WinGet problem makes all tools unknown with the reason; the scan itself succeeds.
struct FailureCase {
  std::string name;
  // Scripted in this order before the scan. In a run the fields are a start error, the exit code,
  // the printed output and the content of the export file; fields left out keep their defaults.
  std::vector<std::pair<std::string, ScriptedRun>> runs;
  std::string issue;  // a regular expression
  // The exact commands in order, which shows whether the failure led to the table query or ended
  // the WinGet part at once.
  std::vector<std::string> calls;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Adds only the parameter interface, because InventoryScan already derives from ::testing::Test;
// TestWithParam would bring in a second Test base.
class InventoryScanFailures : public InventoryScan, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InventoryScanFailures, EveryToolUnknownWithTheReason) {
  const FailureCase& c = GetParam();
  for (const auto& [key, run] : c.runs) runner.script(key, run);
  Result<std::vector<Detection>> result = scan();
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->size(), tools.size());
  for (const Detection& detection : *result) {
    EXPECT_EQ(detection.status, "unknown") << detection.toolId;
    ASSERT_TRUE(detection.issue.has_value());
    EXPECT_THAT(*detection.issue, MatchesPattern(c.issue));
    // An unknown tool must carry no leftover data: a version, a package id or an installation
    // would each fail the check.
    EXPECT_FALSE(detection.version || detection.packageId || !detection.installations.empty());
  }
  // Node is the last call in every case, so a WinGet failure must not cut the probe short.
  EXPECT_EQ(runner.calls(), c.calls);
  EXPECT_THAT(cache_files(), IsEmpty());
}

// The issues are patterns, hence the escaped dots. Exit codes are shown as eight hex digits of the
// unsigned 32-bit value: 255 gives 0x000000FF and -5 gives 0xFFFFFFFB. Only an export that ran and
// exited with a failure leads to "list"; one that could not start, or that exited with 0 but left
// a missing or unreadable file, is reported without trying the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryScanFailures,
    ::testing::Values(
        FailureCase{"ExportCannotStart", {{"export", {"No such file or directory"}}},
                    "WinGet başlatılamadı: No such file or directory", {"export", "node"}},
        FailureCase{"ListCannotStart", {{"export", {std::nullopt, 5}}, {"list", {"Permission denied"}}},
                    "WinGet başlatılamadı: Permission denied", {"export", "list", "node"}},
        FailureCase{"ListExitCodeInHex", {{"export", {std::nullopt, 5}}, {"list", {std::nullopt, 255}}},
                    "Araçlar doğrulanamadı\\. WinGet kaynağını ve bağlantını kontrol et\\. WinGet: 0x000000FF\\.",
                    {"export", "list", "node"}},
        FailureCase{"NegativeListExitCode", {{"export", {std::nullopt, 5}}, {"list", {std::nullopt, -5}}},
                    ".* WinGet: 0xFFFFFFFB\\.", {"export", "list", "node"}},
        FailureCase{"TableWithoutSeparator",
                    {{"export", {std::nullopt, 5}}, {"list", {std::nullopt, 0, "Name Id\r\n-------\r\nGit Git.Git 1.0\r\n"}}},
                    "WinGet envanter tablosunun biçimi tanınamadı\\.", {"export", "list", "node"}},
        FailureCase{"ExportFileMissing", {{"export", {std::nullopt, 0}}}, "No such file or directory",
                    {"export", "node"}},
        FailureCase{"ExportNotJson", {{"export", {std::nullopt, 0, "", "{\"Sources\":"}}}, ".*parse error.*",
                    {"export", "node"}},
        FailureCase{"ExportWithoutSources", {{"export", {std::nullopt, 0, "", "{}"}}},
                    "WinGet envanter biçimi tanınamadı\\.", {"export", "node"}}),
    [](const auto& info) { return info.param.name; });

// WinGet says "no installed package found" when nothing correlates with the source: an empty inventory.
TEST_F(InventoryScan, NoInstalledPackageFoundIsAnEmptyInventory) {
  // The answer can come from either query. From the export it settles the matter without asking
  // for the table; from the table it does so after the export failed for another reason.
  for (bool from_list : {false, true}) {
    // A new runner for each round keeps the call count of the first round out of the second.
    ScriptedRunner fresh;
    if (from_list) {
      fresh.script("export", {std::nullopt, 1});
      fresh.script("list", {std::nullopt, no_package_found, "No installed package found matching input criteria.\r\n"});
    } else {
      fresh.script("export", {std::nullopt, no_package_found, "No installed package found matching input criteria.\r\n"});
    }
    Result<std::vector<Detection>> result = scan_inventory(app.state(), fresh.runner());
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result->size(), tools.size());
    for (const Detection& detection : *result) {
      EXPECT_EQ(detection.status, "not_detected") << detection.toolId;
      EXPECT_FALSE(detection.issue.has_value());
    }
    // The table route makes three calls (export, list, node), the direct one two (export, node).
    EXPECT_EQ(fresh.calls().size(), from_list ? 3u : 2u);
  }
}

// ---- Node.js probe ----------------------------------------------------------------------------------

struct NodeCase {
  std::string name;
  std::string winget_version;  // of OpenJS.NodeJS.LTS in the export; empty: not exported
  ScriptedRun node;
  // Compared as a whole, so status, version, package id, installations and issue all have to
  // match.
  Detection expected;
};
void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

// Reuses the scripted fixture, with the node run as the part that varies.
class NodeProbe : public InventoryScan, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(NodeProbe, CountsNodeFoundOnPath) {
  const NodeCase& c = GetParam();
  // Git is exported in every case, so the export holds a package even when node is missing from
  // it.
  std::vector<std::pair<std::string, std::string>> packages{{"Git.Git", "2.44.0"}};
  if (!c.winget_version.empty()) packages.push_back({"OpenJS.NodeJS.LTS", c.winget_version});
  runner.script("export", {std::nullopt, 0, "", export_of(packages)});
  runner.script("node", c.node);
  Result<std::vector<Detection>> result = scan();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*find(*result, "node"), c.expected);
}

// The entry expected for a node that WinGet does not account for: it has no package id, and it is
// active because it is the one PATH finds.
const Installation path_entry{std::nullopt, "22.1.0", "PATH · node --version", true};

// When both versions are 20.11.1, the WinGet copy is marked active and no entry is added. With
// 20.11.1 from WinGet and 22.1.0 on PATH, a second, active entry is appended and becomes the
// primary, so the detection reports 22.1.0 and no package id. Leading v's are dropped, even two of
// them, but "v22.1.0-nightly" is not taken as a version. A probe that fails or cannot start leaves
// WinGet's findings as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeProbe,
    ::testing::Values(
        NodeCase{"SameVersionMarksWinGetCopyActive", "20.11.1", {std::nullopt, 0, "v20.11.1\r\n"},
                 {"node", "installed", "20.11.1", "OpenJS.NodeJS.LTS",
                  {Installation{"OpenJS.NodeJS.LTS", "20.11.1", "WinGet", true}}, std::nullopt}},
        NodeCase{"OtherVersionAppendsPathEntry", "20.11.1", {std::nullopt, 0, "v22.1.0\n"},
                 {"node", "installed", "22.1.0", std::nullopt,
                  {winget("OpenJS.NodeJS.LTS", "20.11.1"), path_entry}, std::nullopt}},
        NodeCase{"OnlyOnPath", "", {std::nullopt, 0, "vv22.1.0"},
                 {"node", "installed", "22.1.0", std::nullopt, {path_entry}, std::nullopt}},
        NodeCase{"FailingProbeIgnored", "20.11.1", {std::nullopt, 1, "v22.1.0"},
                 {"node", "installed", "20.11.1", "OpenJS.NodeJS.LTS", {winget("OpenJS.NodeJS.LTS", "20.11.1")}, std::nullopt}},
        NodeCase{"MissingNodeIgnored", "", {"No such file or directory"},
                 {"node", "not_detected", std::nullopt, std::nullopt, {}, std::nullopt}},
        NodeCase{"OddOutputIgnored", "", {std::nullopt, 0, "v22.1.0-nightly"},
                 {"node", "not_detected", std::nullopt, std::nullopt, {}, std::nullopt}}),
    [](const auto& info) { return info.param.name; });

TEST_F(InventoryScan, NodeOnPathStaysInstalledWhenWinGetFails) {
  runner.script("export", {"No such file or directory"});
  runner.script("node", {std::nullopt, 0, "v22.1.0\r\n"});
  Result<std::vector<Detection>> result = scan();
  ASSERT_TRUE(result.ok());
  std::size_t unknown = 0;
  // The comparison adds 1 or 0, so this counts the unknown tools; node is the one tool expected to
  // be missing from the count.
  for (const Detection& detection : *result) unknown += detection.status == "unknown";
  EXPECT_EQ(unknown, tools.size() - 1);
  // The WinGet issue stays on the node detection even though its status is installed: the probe
  // proves the program is there but not what WinGet knows about it.
  EXPECT_EQ(*find(*result, "node"), (Detection{"node", "installed", "22.1.0", std::nullopt, {path_entry},
                                              "WinGet başlatılamadı: No such file or directory"}));
}

// The version and package id of a detection are copied from its primary installation, while the
// list keeps its order.
TEST(BuildDetection, PrimaryIsFirstActiveElseFirst) {
  EXPECT_EQ(build_detection("x", {}), (Detection{"x", "not_detected", std::nullopt, std::nullopt, {}, std::nullopt}));
  std::vector<Installation> two{winget("A", "1"), winget("B", std::nullopt)};
  EXPECT_EQ(build_detection("x", two), (Detection{"x", "installed", "1", "A", two, std::nullopt}));
  two[1].active = true;
  // With B active, the version is empty because B has none; it is not filled in from A's "1".
  EXPECT_EQ(build_detection("x", two), (Detection{"x", "installed", std::nullopt, "B", two, std::nullopt}));
}

// The time is too large for 32 bits, so this also fails if it is narrowed on its way into the
// name.
TEST(ExportFilePath, NamesProcessAndTime) {
  EXPECT_EQ(export_file_path("/cache", 42, 1700000000123u), std::filesystem::path("/cache/inventory-42-1700000000123.json"));
}


// ---- through the simulator --------------------------------------------------------------------------

using test_support::sim_installed;
using test_support::SimFault;
using test_support::WingetSim;

// A machine with four installed packages, of which only Git and Node.js are catalog tools. Its
// node version equals the packaged one, so the probe should mark the WinGet copy active and add no
// PATH entry.
test_support::SimState developer_machine() {
  test_support::SimState state;
  state.nodeVersion = "v20.11.1";
  state.installed = {sim_installed("Git.Git", "2.44.0", "machine", "Git"),
                     sim_installed("OpenJS.NodeJS.LTS", "20.11.1", "machine", "Node.js"),
                     sim_installed("Microsoft.Edge", "120.0.2210.91", "machine", "Microsoft Edge")};
  test_support::SimInstalled local = sim_installed("Contoso.Local", "1.0", "machine", "Local tool");
  local.source = "";
  state.installed.push_back(local);
  return state;
}

// Uses the same folder, app and catalog set-up as the scripted fixture, but has no runner: each
// test creates its own simulator and keeps it in scope during the scan.
class InventoryScanWithSimulator : public ::testing::Test {
 protected:
  // Shared by the export and table tests, so both routes have to give the same answer. ASSERT_EQ
  // leaves only this helper, not the calling test, and needs the helper to return void.
  void expect_developer_machine(const std::vector<Detection>& detections) {
    ASSERT_EQ(detections.size(), tools.size());
    for (std::size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(detections[i].toolId, tools[i].id);
    EXPECT_EQ(find(detections, "git")->version, "2.44.0");
    EXPECT_EQ(*find(detections, "node"),
              (Detection{"node", "installed", "20.11.1", "OpenJS.NodeJS.LTS",
                         {Installation{"OpenJS.NodeJS.LTS", "20.11.1", "WinGet", true}}, std::nullopt}));
    std::size_t installed = 0;
    for (const Detection& detection : detections) {
      installed += detection.status == "installed";
      EXPECT_FALSE(detection.issue.has_value()) << detection.toolId;
    }
    // Git and Node.js. Microsoft Edge and Contoso.Local are installed too but must not raise the
    // number.
    EXPECT_EQ(installed, 2u);
  }
  bool cache_empty() { return std::filesystem::is_empty(app.state().cache_dir); }

  ScratchFolder folder;
  RecordingApp app{folder.path()};
  std::vector<Tool> tools = load_catalog().value();
};

TEST_F(InventoryScanWithSimulator, ReadsTheExport) {
  WingetSim sim(developer_machine());
  // The one test that enters through scan_tools_blocking with the whole app; the others call
  // scan_inventory on its state.
  Result<std::vector<Detection>> result = scan_tools_blocking(app);
  ASSERT_TRUE(result.ok()) << result.error();
  expect_developer_machine(*result);
  EXPECT_EQ(sim.invocations_of("export").size(), 1u);
  EXPECT_TRUE(sim.invocations_of("list").empty());
  EXPECT_TRUE(cache_empty());
}

TEST_F(InventoryScanWithSimulator, ExportWithByteOrderMarksIsRead) {
  test_support::SimState state = developer_machine();
  state.quirks.bom = 2;
  WingetSim sim(state);
  // With no runner argument, scan_inventory uses its default one, which reaches the simulator.
  Result<std::vector<Detection>> result = scan_inventory(app.state());
  ASSERT_TRUE(result.ok());
  expect_developer_machine(*result);
}

// The table is made as awkward as the quirks allow, yet must yield exactly what the export would:
// Git at 2.44.0 and an active Node.js at 20.11.1.
TEST_F(InventoryScanWithSimulator, FallsBackToTheLegacyTableWhenTheExportFails) {
  test_support::SimState state = developer_machine();
  state.quirks = {true, 1, true, true};  // spinner, byte order mark, Source column, 120-column truncation
  state.faults.push_back(test_support::sim_fault("export", 1));
  WingetSim sim(state);
  Result<std::vector<Detection>> result = scan_inventory(app.state());
  ASSERT_TRUE(result.ok());
  expect_developer_machine(*result);
  EXPECT_EQ(sim.invocations_of("list").size(), 1u);
  EXPECT_TRUE(cache_empty());
}

TEST_F(InventoryScanWithSimulator, MachineWithoutSourcePackagesIsEmptyNotBroken) {
  WingetSim sim;  // nothing installed: WinGet answers "no installed package found"
  Result<std::vector<Detection>> result = scan_inventory(app.state());
  ASSERT_TRUE(result.ok());
  for (const Detection& detection : *result) {
    EXPECT_EQ(detection.status, "not_detected") << detection.toolId;
    EXPECT_FALSE(detection.issue.has_value());
  }
}

TEST_F(InventoryScanWithSimulator, BrokenWinGetMakesToolsUnknownWithTheFullExitCode) {
  test_support::SimState state = developer_machine();
  state.faults.push_back(test_support::sim_fault("export", 1));
  state.faults.push_back(test_support::sim_fault("list", 0x8A15000Fu));
  WingetSim sim(state);
  Result<std::vector<Detection>> result = scan_inventory(app.state());
  ASSERT_TRUE(result.ok());
  // Compared as plain text, so the dots are not escaped as they are in the scripted failure
  // patterns.
  const std::string issue = "Araçlar doğrulanamadı. WinGet kaynağını ve bağlantını kontrol et. WinGet: 0x8A15000F.";
  for (const Detection& detection : *result) {
    EXPECT_EQ(detection.issue, issue) << detection.toolId;
    // The simulated node still answers v20.11.1, so node is installed while it carries the same
    // issue as the others.
    EXPECT_EQ(detection.status, detection.toolId == "node" ? "installed" : "unknown");
  }
  EXPECT_TRUE(cache_empty());
}

// A short grace, and a run limit no ordinary query comes near even when starting a program takes seconds
// on a loaded machine: a grace test must never end at the run limit instead.
QueryLimits short_grace() {
  // Limits not set here keep the defaults of QueryLimits.
  QueryLimits limits;
  limits.pipe_grace = std::chrono::milliseconds(200);
  limits.run_limit = std::chrono::seconds(60);
  return limits;
}

// A short run limit, for a query that never ends whatever the machine's speed.
QueryLimits short_run_limit() {
  QueryLimits limits;
  limits.run_limit = std::chrono::milliseconds(1500);
  return limits;
}

// The export leaves a helper behind that keeps its output open: after a short grace the scan reads the
// export as usual, instead of holding the WinGet lock (and every later scan) for ever.
TEST_F(InventoryScanWithSimulator, ExportWhoseHelperKeepsTheOutputOpenStillScans) {
  WingetSim sim(developer_machine());
  // The gate file has to exist before the fault names it, because the helper stays alive until
  // that gate is opened.
  const auto helper_gate = sim.make_gate_file("export-helper");
  SimFault lingering;
  lingering.verb = "export";
  lingering.lingerGate = test_support::utf8(helper_gate);
  // The simulator was already built from its first state, so a later change takes effect only
  // through write().
  sim.state().faults.push_back(lingering);
  sim.write();
  Result<std::vector<Detection>> result =
      scan_inventory(app.state(), [](const ChildCommand& command) { return run_captured(command, short_grace()); });
  // Opened before the assertions: a failing ASSERT leaves the test at once and would otherwise
  // leave the helper waiting.
  WingetSim::open_gate(helper_gate);
  ASSERT_TRUE(result.ok()) << result.error();
  expect_developer_machine(*result);
}

// An export that never ends is stopped at the run limit and reported like a WinGet that could not run.
TEST_F(InventoryScanWithSimulator, ExportThatNeverEndsIsStoppedAtTheRunLimit) {
  WingetSim sim(developer_machine());
  // Holds the export at the gate, so only the run limit of 1500 ms can end it.
  const auto gate = sim.add_gate("export");
  Result<std::vector<Detection>> result =
      scan_inventory(app.state(), [](const ChildCommand& command) { return run_captured(command, short_run_limit()); });
  WingetSim::open_gate(gate);
  ASSERT_TRUE(result.ok()) << result.error();
  // Built from the same limit and the same function as the real message, so changing the limit or
  // the wording does not break the test.
  const std::string issue =
      "WinGet başlatılamadı: " + query_run_limit_error("winget.exe", short_run_limit().run_limit);
  EXPECT_EQ(find(*result, "git")->issue, issue);
  EXPECT_EQ(find(*result, "git")->status, "unknown");
  EXPECT_TRUE(cache_empty());
}

TEST_F(InventoryScanWithSimulator, MalformedExportIsDeletedAfterTheScan) {
  test_support::SimState state = developer_machine();
  SimFault broken;
  broken.verb = "export";
  // Valid JSON with the expected outer shape, but the package is a bare string instead of an
  // object with a PackageIdentifier. It therefore passes the parser and has to be caught when the
  // identifier is read.
  broken.exportContent = "{\"Sources\": [{\"Packages\": [\"Git.Git\"]}]}";
  state.faults.push_back(broken);
  WingetSim sim(state);
  Result<std::vector<Detection>> result = scan_inventory(app.state());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(find(*result, "git")->issue, "WinGet paket kimliği okunamadı.");
  EXPECT_TRUE(cache_empty());
}

}  // namespace
}  // namespace vantora
