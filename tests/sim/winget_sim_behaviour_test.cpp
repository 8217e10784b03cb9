// Exit codes, state changes, scripted faults, gates and the invocation log of the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

#include "platform/process.hpp"
#include "tests/sim/sim_child.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora::test_support {
namespace {

using Args = std::vector<std::string>;

// Whether some process still holds the write end of the pipe, asked without reading or blocking. Only
// meaningful once everything written so far has been read.
bool pipe_has_writer(PipeReader& pipe) {
#ifdef _WIN32
  DWORD available = 0;
  if (PeekNamedPipe(pipe.native_handle(), nullptr, 0, nullptr, &available, nullptr)) return true;
  return GetLastError() != ERROR_BROKEN_PIPE;
#else
  pollfd polled{pipe.native_handle(), POLLIN, 0};
  return ::poll(&polled, 1, 0) == 0;
#endif
}

// Whether bytes (or the end of the stream) reach the pipe within `wait_ms`, asked without reading them.
bool output_arrives(PipeReader& pipe, int wait_ms) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(wait_ms));
  DWORD available = 0;
  if (!PeekNamedPipe(pipe.native_handle(), nullptr, 0, nullptr, &available, nullptr)) return true;
  return available > 0;
#else
  pollfd polled{pipe.native_handle(), POLLIN, 0};
  return ::poll(&polled, 1, wait_ms) != 0;
#endif
}

// The argument lists exactly as the program builds them.
Args installer_args(const std::string& verb, const std::string& id, std::optional<std::string> scope,
                    std::optional<std::string> version) {
  Args args{verb, "--id", id, "--exact", "--source", "winget", "--silent", "--disable-interactivity",
            "--accept-source-agreements"};
  if (verb != "uninstall") args.push_back("--accept-package-agreements");
  if (scope) {
    args.push_back("--scope");
    args.push_back(*scope);
  }
  if (version) {
    args.push_back("--version");
    args.push_back(*version);
  } else if (verb == "install") {
    args.push_back("--no-upgrade");
  }
  return args;
}

Args probe_args(const std::string& id, const std::string& scope) {
  return {"list", "--id", id, "--exact", "--source", "winget", "--scope", scope, "--disable-interactivity"};
}

const Args kList = {"list", "--source", "winget", "--disable-interactivity"};
const Args kUpgrades = {"list", "--upgrade-available", "--source", "winget", "--disable-interactivity"};

Args export_args(const WingetSim& sim) {
  return {"export", "--output", utf8(sim.dir() / "export.json"), "--include-versions", "--source", "winget",
          "--disable-interactivity"};
}

SimState git_machine() {
  SimState s;
  s.installed = {sim_installed("Git.Git", "2.44.0", "machine", "Git")};
  s.sourcePackages = {sim_source("Git.Git", {"2.45.1", "2.44.0"}, "Git"),
                      sim_source("Python.Python.3.12", {"3.12.8", "3.12.4"}, "Python 3.12")};
  return s;
}

// ---- exit codes ----------------------------------------------------------------------------------

struct CodeCase {
  const char* name;
  std::function<void(SimState&)> setup;
  std::function<Args(const WingetSim&)> args;
  std::uint32_t code;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class SimExitCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(SimExitCodes, FullCodeAndTheStatusThatCarriesIt) {
  const auto& c = GetParam();
  SimState state = git_machine();
  c.setup(state);
  WingetSim sim(state);
  const ChildRun run = run_winget(c.args(sim));
  ASSERT_TRUE(run.full_code.has_value()) << run.out;
  EXPECT_EQ(*run.full_code, c.code) << run.out;
#ifdef _WIN32
  EXPECT_EQ(run.exit_status, static_cast<std::int64_t>(c.code));
#else
  // Descriptor 3 carries the full code; the status only its low byte.
  const int low = static_cast<int>(c.code & 0xFF);
  EXPECT_EQ(run.exit_status, low == 0 && c.code != 0 ? 1 : low);
#endif
}

auto no_change = [](SimState&) {};
auto fixed = [](Args a) { return [a](const WingetSim&) { return a; }; };

INSTANTIATE_TEST_SUITE_P(
    Codes, SimExitCodes,
    ::testing::Values(
        CodeCase{"export_ok", no_change, export_args, 0},
        CodeCase{"export_nothing_correlated", [](SimState& s) { s.installed.at(0).source = ""; }, export_args,
                 0x8A150014},
        CodeCase{"list_empty_machine", [](SimState& s) { s.installed.clear(); }, fixed(kList), 0x8A150014},
        CodeCase{"upgrades_empty_machine", [](SimState& s) { s.installed.clear(); }, fixed(kUpgrades), 0x8A150014},
        CodeCase{"upgrades_all_current", [](SimState& s) { s.installed.at(0).version = "2.45.1"; }, fixed(kUpgrades),
                 0},
        CodeCase{"show_unknown_id", no_change,
                 fixed({"show", "--id", "No.Such", "--exact", "--source", "winget", "--versions",
                        "--disable-interactivity"}),
                 0x8A150014},
        CodeCase{"show_exact_keeps_case", no_change,
                 fixed({"show", "--id", "git.git", "--exact", "--source", "winget", "--versions",
                        "--disable-interactivity"}),
                 0x8A150014},
        CodeCase{"probe_installed_scope", no_change, fixed(probe_args("Git.Git", "machine")), 0},
        CodeCase{"probe_other_scope", no_change, fixed(probe_args("Git.Git", "user")), 0x8A150014},
        CodeCase{"install_already_installed", no_change,
                 fixed(installer_args("install", "Git.Git", std::nullopt, std::nullopt)), 0x8A150061},
        CodeCase{"install_unknown_package", no_change,
                 fixed(installer_args("install", "No.Such", std::nullopt, std::nullopt)), 0x8A150014},
        CodeCase{"upgrade_to_installed_version", no_change,
                 fixed(installer_args("upgrade", "Git.Git", std::nullopt, "2.44.0")), 0x8A15002B},
        CodeCase{"upgrade_not_installed", no_change,
                 fixed(installer_args("upgrade", "Python.Python.3.12", std::nullopt, "3.12.8")), 0x8A150014},
        CodeCase{"uninstall_not_installed", no_change,
                 fixed(installer_args("uninstall", "Python.Python.3.12", std::nullopt, std::nullopt)), 0x8A150014},
        CodeCase{"uninstall_ambiguous",
                 [](SimState& s) { s.installed.push_back(sim_installed("Git.Git", "2.45.1", "user", "Git")); },
                 fixed(installer_args("uninstall", "Git.Git", std::nullopt, std::nullopt)), 0x8A150015},
        CodeCase{"package_agreements_on_uninstall", no_change,
                 fixed({"uninstall", "--id", "Git.Git", "--exact", "--accept-package-agreements"}), 0x8A150002},
        CodeCase{"other_source", no_change, fixed({"list", "--source", "msstore", "--disable-interactivity"}),
                 0x8A150002},
        CodeCase{"fault_reboot_required",
                 [](SimState& s) { s.faults.push_back(sim_fault("install", 3010)); },
                 fixed(installer_args("install", "Python.Python.3.12", std::nullopt, std::nullopt)), 3010},
        CodeCase{"fault_reboot_to_finish",
                 [](SimState& s) { s.faults.push_back(sim_fault("upgrade", 0x8A150109)); },
                 fixed(installer_args("upgrade", "Git.Git", std::nullopt, "2.45.1")), 0x8A150109},
        CodeCase{"fault_low_byte_zero", [](SimState& s) { s.faults.push_back(sim_fault("list", 0x8A150100)); },
                 fixed(kList), 0x8A150100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimExitCodes, ProcessLayerReadsTheFullCode) {
  WingetSim sim;  // nothing installed
  const auto run = run_captured({"winget.exe", kList});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, static_cast<std::int32_t>(0x8A150014));
  EXPECT_EQ(run->out, "No installed package found matching input criteria.\r\n");
}

#ifndef _WIN32
TEST(SimExitCodes, WithoutDescriptor3TheStatusAloneTellsFailure) {
  WingetSim sim;
  const ChildRun run = run_child("winget.exe", kList, /*with_fd3=*/false);
  EXPECT_FALSE(run.full_code.has_value());
  EXPECT_EQ(run.exit_status, 0x14);
}
#endif

// ---- installer runs change the machine -----------------------------------------------------------

struct Copy {
  std::string id, version, scope;
  bool operator==(const Copy&) const = default;
};
void PrintTo(const Copy& c, std::ostream* os) { *os << c.id << "@" << c.version << "/" << c.scope; }

struct InstallerCase {
  const char* name;
  std::vector<SimInstalled> installed;
  std::vector<SimFault> faults;
  Args args;
  std::uint32_t code;
  std::vector<Copy> after;
};
void PrintTo(const InstallerCase& c, std::ostream* os) { *os << c.name; }

class SimInstallers : public ::testing::TestWithParam<InstallerCase> {};

TEST_P(SimInstallers, ChangeTheStateAsWinGetWould) {
  const auto& c = GetParam();
  SimState state = git_machine();
  state.installed = c.installed;
  state.faults = c.faults;
  WingetSim sim(state);
  const ChildRun run = run_winget(c.args);
  EXPECT_EQ(run.full_code, c.code) << run.out;
  std::vector<Copy> after;
  for (const auto& p : sim.read_state().installed) after.push_back({p.id, p.version, p.scope});
  EXPECT_EQ(after, c.after);
}

const SimInstalled kGitMachine = sim_installed("Git.Git", "2.44.0", "machine", "Git");
const SimInstalled kGitUser = sim_installed("Git.Git", "2.44.0", "user", "Git");
SimFault fault_with_effect(std::string verb, std::uint32_t code, bool effect) {
  SimFault f = sim_fault(std::move(verb), code);
  f.effect = effect;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SimInstallers,
    ::testing::Values(
        InstallerCase{"install_newest_in_default_scope", {}, {},
                      installer_args("install", "Git.Git", std::nullopt, std::nullopt), 0,
                      {{"Git.Git", "2.45.1", "machine"}}},
        InstallerCase{"install_pinned_for_user", {}, {}, installer_args("install", "Git.Git", "user", "2.44.0"), 0,
                      {{"Git.Git", "2.44.0", "user"}}},
        InstallerCase{"install_beside_a_user_copy", {kGitUser}, {},
                      installer_args("install", "Git.Git", "machine", "2.45.1"), 0,
                      {{"Git.Git", "2.44.0", "user"}, {"Git.Git", "2.45.1", "machine"}}},
        InstallerCase{"install_version_the_source_lacks", {}, {},
                      installer_args("install", "Git.Git", std::nullopt, "9.9.9"), 0x8A150014, {}},
        InstallerCase{"upgrade_to_target", {kGitMachine}, {},
                      installer_args("upgrade", "Git.Git", std::nullopt, "2.45.1"), 0,
                      {{"Git.Git", "2.45.1", "machine"}}},
        InstallerCase{"upgrade_only_in_scope", {kGitUser, kGitMachine}, {},
                      installer_args("upgrade", "Git.Git", "machine", "2.45.1"), 0,
                      {{"Git.Git", "2.44.0", "user"}, {"Git.Git", "2.45.1", "machine"}}},
        InstallerCase{"uninstall_exact_version", {kGitMachine}, {},
                      installer_args("uninstall", "Git.Git", std::nullopt, "2.44.0"), 0, {}},
        InstallerCase{"uninstall_other_version_refused", {kGitMachine}, {},
                      installer_args("uninstall", "Git.Git", std::nullopt, "2.43.0"), 0x8A150014,
                      {{"Git.Git", "2.44.0", "machine"}}},
        InstallerCase{"uninstall_user_copy_only", {kGitUser, kGitMachine}, {},
                      installer_args("uninstall", "Git.Git", "user", std::nullopt), 0,
                      {{"Git.Git", "2.44.0", "machine"}}},
        InstallerCase{"failed_installer_changes_nothing", {}, {sim_fault("install", 1603)},
                      installer_args("install", "Git.Git", std::nullopt, std::nullopt), 1603, {}},
        InstallerCase{"reboot_code_still_installs", {}, {sim_fault("install", 0x8A150109)},
                      installer_args("install", "Git.Git", std::nullopt, std::nullopt), 0x8A150109,
                      {{"Git.Git", "2.45.1", "machine"}}},
        InstallerCase{"success_without_effect", {kGitMachine}, {fault_with_effect("uninstall", 0, false)},
                      installer_args("uninstall", "Git.Git", std::nullopt, std::nullopt), 0,
                      {{"Git.Git", "2.44.0", "machine"}}},
        InstallerCase{"failure_with_effect", {}, {fault_with_effect("install", 1, true)},
                      installer_args("install", "Git.Git", "user", "2.44.0"), 1, {{"Git.Git", "2.44.0", "user"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- scripted faults -----------------------------------------------------------------------------

TEST(SimFaults, LimitedFaultIsUsedUpThenTheVerbWorksAgain) {
  SimState state = git_machine();
  SimFault f = sim_fault("export", 1);
  f.uses = 1;
  state.faults = {f};
  WingetSim sim(state);
  EXPECT_EQ(run_winget(export_args(sim)).full_code, 1u);
  EXPECT_FALSE(std::filesystem::exists(sim.dir() / "export.json"));
  EXPECT_TRUE(sim.read_state().faults.empty());
  EXPECT_EQ(run_winget(export_args(sim)).full_code, 0u);
  EXPECT_TRUE(std::filesystem::exists(sim.dir() / "export.json"));
}

TEST(SimFaults, UsedUpFaultHandsOverToTheNextOne) {
  SimState state = git_machine();
  SimFault pass_once;
  pass_once.verb = "list";
  pass_once.uses = 1;
  state.faults = {pass_once, sim_fault("list", 0x8A15000F)};
  WingetSim sim(state);
  EXPECT_EQ(run_winget(kList).full_code, 0u);
  EXPECT_EQ(run_winget(kList).full_code, 0x8A15000Fu);
  EXPECT_EQ(run_winget(kList).full_code, 0x8A15000Fu);
}

TEST(SimFaults, ReplacementOutputMalformedExportAndStderr) {
  SimState state = git_machine();
  SimFault list;
  list.verb = "list";
  list.stdoutText = "\xEF\xBB\xBFgarbage\n";
  list.stderrText = "source unavailable\n";
  SimFault bad_export;
  bad_export.verb = "export";
  bad_export.exportContent = "{\"Sources\": 42";
  state.faults = {list, bad_export};
  WingetSim sim(state);

  const ChildRun listed = run_winget(kList);
  EXPECT_EQ(listed.out, "\xEF\xBB\xBFgarbage\n");
  EXPECT_EQ(listed.err, "source unavailable\n");
  EXPECT_EQ(listed.full_code, 0u);

  EXPECT_EQ(run_winget(export_args(sim)).full_code, 0u);
  std::ifstream in(sim.dir() / "export.json");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "{\"Sources\": 42");
}

TEST(SimFaults, PackageFaultLeavesOtherPackagesAlone) {
  SimState state = git_machine();
  SimFault f = sim_fault("show", 1);
  f.packageId = "Git.Git";
  state.faults = {f};
  WingetSim sim(state);
  auto show = [](const std::string& id) {
    return run_winget({"show", "--id", id, "--exact", "--source", "winget", "--versions", "--disable-interactivity"});
  };
  EXPECT_EQ(show("Git.Git").full_code, 1u);
  const ChildRun python = show("Python.Python.3.12");
  EXPECT_EQ(python.full_code, 0u);
  EXPECT_EQ(python.out, "Found Python 3.12 [Python.Python.3.12]\r\nVersion\r\n-------\r\n3.12.8\r\n3.12.4\r\n");
}

TEST(SimFaults, SpinnerResidueIsGluedToTheFirstLine) {
  SimState state = git_machine();
  state.quirks.spinner = true;
  WingetSim sim(state);
  const ChildRun run = run_winget(kList);
  const std::string residue = "\r   -\r   \\\r   |\r   /\r" + std::string(120, ' ') + "\r";
  ASSERT_EQ(run.out.rfind(residue + "Name ", 0), 0u) << run.out;
}

// ---- gate and invocation log ---------------------------------------------------------------------

TEST(SimGate, VerbWaitsUntilTheGateIsOpened) {
  SimState state = git_machine();
  state.installed.clear();
  WingetSim sim(state);
  const auto gate = sim.add_gate("install");
  Child child("winget.exe", installer_args("install", "Git.Git", std::nullopt, std::nullopt));
  ASSERT_TRUE(sim.wait_until_running("install"));
  EXPECT_TRUE(sim.read_state().installed.empty());
  EXPECT_FALSE(sim.invocations_of("install").at(0).end.has_value());

  WingetSim::open_gate(gate);
  const ChildRun run = child.wait();
  EXPECT_EQ(run.full_code, 0u);
  ASSERT_EQ(sim.read_state().installed.size(), 1u);
  const auto runs = sim.invocations_of("install");
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_TRUE(runs[0].end.has_value());
  EXPECT_LE(runs[0].start, *runs[0].end);
}

TEST(SimInvocationLog, RecordsArgvVerbAndExitCodeOfEveryRun) {
  WingetSim sim(git_machine());
  const Args probe = probe_args("Git.Git", "user");
  run_winget(probe);
  run_winget({"--version"});
  run_child("node.exe", {"--version"});
  const auto runs = sim.invocations();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].argv, probe);
  EXPECT_EQ(runs[0].verb, "scope-probe");
  EXPECT_EQ(runs[0].exitCode, 0x8A150014u);
  EXPECT_EQ(runs[1].verb, "version");
  EXPECT_EQ(runs[1].exitCode, 0u);
  EXPECT_EQ(runs[2].verb, "node");
  for (const auto& r : runs) {
    ASSERT_TRUE(r.end.has_value());
    EXPECT_GT(r.pid, 0);
  }
}

// ---- installer output ----------------------------------------------------------------------------

TEST(SimInstallerOutput, LinesGoToBothStreamsAsConfigured) {
  SimState state = git_machine();
  state.installed.clear();
  state.installerOutput.lines = 4;
  state.installerOutput.stderrMode = "interleaved";
  state.installerOutput.progress = true;
  state.installerOutput.invalidUtf8 = true;
  state.installerOutput.longLineBytes = 10000;
  state.installerOutput.noFinalNewline = true;
  WingetSim sim(state);
  const ChildRun run = run_winget(installer_args("install", "Git.Git", std::nullopt, std::nullopt));
  ASSERT_EQ(run.full_code, 0u);
  // Line order: progress (stdout), 1/4 (stderr), 2/4 (stdout), 3/4 (stderr), 4/4 (stdout), legacy (stderr),
  // long (stdout).
  EXPECT_NE(run.out.find("\r  "), std::string::npos);
  EXPECT_NE(run.out.find("100%\r\n"), std::string::npos);
  EXPECT_NE(run.err.find("Extracting 1/4"), std::string::npos);
  EXPECT_NE(run.out.find("Extracting 2/4"), std::string::npos);
  EXPECT_NE(run.err.find("Extracting 3/4"), std::string::npos);
  EXPECT_NE(run.out.find("Extracting 4/4"), std::string::npos);
  EXPECT_NE(run.err.find("\xFD"), std::string::npos);
  EXPECT_NE(run.out.find(std::string(10000, 'x') + "\r\n"), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("Successfully installed")) << run.out.substr(run.out.size() - 40);
}

TEST(SimInstallerOutput, StderrOnly) {
  SimState state = git_machine();
  state.installed.clear();
  SimFault f;
  f.verb = "install";
  f.installerOutput = SimInstallerOutput{3, 0, "only"};
  state.faults = {f};
  WingetSim sim(state);
  const ChildRun run = run_winget(installer_args("install", "Git.Git", std::nullopt, std::nullopt));
  EXPECT_EQ(run.out.find("Extracting"), std::string::npos);
  EXPECT_NE(run.err.find("Extracting 3/3"), std::string::npos);
}

TEST(SimInstallerOutput, LingeringProcessKeepsThePipesOpenAfterTheInstallerExits) {
  SimState state = git_machine();
  state.installed.clear();
  WingetSim sim(state);
  const auto linger = sim.make_gate_file("linger");
  SimFault f;
  f.verb = "install";
  f.lingerGate = utf8(linger);
  sim.state().faults = {f};
  sim.write();

  auto child = spawn_piped({"winget.exe", installer_args("install", "Git.Git", std::nullopt, std::nullopt)});
  ASSERT_TRUE(child.ok()) << child.error();
  const auto code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 0);
  // Everything the installer wrote can be read; the end of the stream cannot.
  LineReader lines(child->out());
  for (;;) {
    auto line = lines.read_line();
    ASSERT_TRUE(line.ok() && line->has_value());
    if (**line == "Successfully installed") break;
  }
  EXPECT_TRUE(pipe_has_writer(child->out()));  // the background process still holds the write end

  WingetSim::open_gate(linger);
  auto end = lines.read_line();
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end->has_value());
}

TEST(SimInstallerOutput, HoldsAfterTheGivenLineWhileItsGateExists) {
  SimState state = git_machine();
  state.installed.clear();
  WingetSim sim(state);
  const auto hold = sim.make_gate_file("hold");
  sim.state().installerOutput.lines = 5;
  sim.state().installerOutput.holdAfter = 2;
  sim.state().installerOutput.holdGate = utf8(hold);
  sim.write();

  auto child = spawn_piped({"winget.exe", installer_args("install", "Git.Git", std::nullopt, std::nullopt)});
  ASSERT_TRUE(child.ok()) << child.error();
  LineReader lines(child->out());
  std::vector<std::string> read;
  const auto read_line = [&] {
    auto line = lines.read_line();
    if (!line.ok() || !line->has_value()) return false;
    read.push_back(**line);
    return true;
  };
  while (read.empty() || read.back().rfind("Extracting 2/5", 0) != 0) ASSERT_TRUE(read_line());
  // Held: nothing more is written and the run has not ended.
  EXPECT_FALSE(output_arrives(child->out(), 100));
  EXPECT_FALSE(sim.invocations_of("install").at(0).end.has_value());
  EXPECT_TRUE(sim.read_state().installed.empty());

  WingetSim::open_gate(hold);
  while (read_line()) {
  }
  const auto code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 0);
  ASSERT_GE(read.size(), 4u);
  EXPECT_EQ(read[read.size() - 4].rfind("Extracting 3/5", 0), 0u);
  EXPECT_EQ(read.back(), "Successfully installed");
}

// ---- node.exe and the demo machine ---------------------------------------------------------------

TEST(SimNode, PrintsTheMachinesVersionOrFails) {
  SimState state;
  state.nodeVersion = "v20.11.1";
  WingetSim sim(state);
  ChildRun run = run_child("node.exe", {"--version"});
  EXPECT_EQ(run.out, "v20.11.1\r\n");
  EXPECT_EQ(run.full_code, 0u);

  state.nodeVersion.reset();
  sim.write(state);
  run = run_child("node.exe", {"--version"});
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(run.full_code, 9009u);
}

TEST(SimNode, FollowsTheNodePackagesInstalledAndRemoved) {
  SimState state;
  state.sourcePackages = {sim_source("OpenJS.NodeJS.22", {"22.12.0", "22.11.0"}),
                          sim_source("OpenJS.NodeJS.LTS", {"20.18.1"}), sim_source("Git.Git", {"2.47.1"})};
  state.nodeVersion = "v18.0.0";  // a Node.js that no package brought (a version manager, say)
  WingetSim sim(state);
  auto node = [] { return run_child("node.exe", {"--version"}).out; };

  ASSERT_EQ(run_winget(installer_args("install", "Git.Git", std::nullopt, std::nullopt)).full_code, 0u);
  EXPECT_EQ(node(), "v18.0.0\r\n");
  ASSERT_EQ(run_winget(installer_args("install", "OpenJS.NodeJS.22", std::nullopt, "22.11.0")).full_code, 0u);
  EXPECT_EQ(node(), "v22.11.0\r\n");
  ASSERT_EQ(run_winget(installer_args("upgrade", "OpenJS.NodeJS.22", std::nullopt, std::nullopt)).full_code, 0u);
  EXPECT_EQ(node(), "v22.12.0\r\n");
  ASSERT_EQ(run_winget(installer_args("install", "OpenJS.NodeJS.LTS", std::nullopt, std::nullopt)).full_code, 0u);
  EXPECT_EQ(node(), "v20.18.1\r\n");
  ASSERT_EQ(run_winget(installer_args("uninstall", "OpenJS.NodeJS.LTS", std::nullopt, std::nullopt)).full_code, 0u);
  EXPECT_EQ(node(), "v22.12.0\r\n");  // the other Node.js package's node.exe is found again
  ASSERT_EQ(run_winget(installer_args("uninstall", "OpenJS.NodeJS.22", std::nullopt, std::nullopt)).full_code, 0u);
  EXPECT_EQ(run_child("node.exe", {"--version"}).full_code, 9009u);
}

TEST(SimDemo, WritesATypicalDeveloperMachine) {
  WingetSim sim;
  const auto path = sim.dir() / "demo.json";
  ASSERT_EQ(run_winget({"--sim-write-demo-state", utf8(path)}).full_code, 0u);
  // Renamed over the state (MinGW's copy_file refuses to overwrite even when told to).
  std::filesystem::rename(path, sim.state_path());
  const SimState demo = sim.read_state();
  ASSERT_TRUE(demo.nodeVersion.has_value());
  auto installed = [&](const std::string& id) {
    return std::find_if(demo.installed.begin(), demo.installed.end(),
                        [&](const SimInstalled& p) { return p.id == id; });
  };
  ASSERT_NE(installed("Python.Python.3.12"), demo.installed.end());
  EXPECT_EQ(installed("Python.Python.3.12")->scope, "user");
  EXPECT_NE(installed("Microsoft.Edge"), demo.installed.end());
  EXPECT_EQ("v" + installed("OpenJS.NodeJS.LTS")->version, *demo.nodeVersion);
  EXPECT_GE(demo.sourcePackages.size(), 15u);

  EXPECT_EQ(run_winget(export_args(sim)).full_code, 0u);
  const ChildRun upgrades = run_winget(kUpgrades);
  EXPECT_EQ(upgrades.full_code, 0u);
  EXPECT_NE(upgrades.out.find("Git.Git"), std::string::npos);
  EXPECT_NE(upgrades.out.find(" upgrades available.\r\n"), std::string::npos);
}

TEST(SimNode, HiddenWingetLeavesNodeReachable) {
  SimState state;
  state.nodeVersion = "v22.1.0";
  WingetSim sim(state);
  sim.hide_winget();
  EXPECT_FALSE(run_captured({"winget.exe", {"--version"}}).ok());
  const auto node = run_captured({"node.exe", {"--version"}});
  ASSERT_TRUE(node.ok()) << node.error();
  EXPECT_EQ(node->out, "v22.1.0\r\n");
}

// ---- several simulators at once ------------------------------------------------------------------

TEST(SimConcurrency, ParallelRunsKeepEveryChangeAndUseAFaultExactlyAsOftenAsAllowed) {
  SimState state;
  constexpr int kRuns = 8;
  for (int i = 0; i < kRuns; ++i) state.sourcePackages.push_back(sim_source("Pkg." + std::to_string(i), {"1.0"}));
  SimFault f = sim_fault("show", 1);
  f.uses = 3;
  state.faults = {f};
  WingetSim sim(state);

  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < kRuns; ++i) {
    children.push_back(std::make_unique<Child>(
        "winget.exe", installer_args("install", "Pkg." + std::to_string(i), std::nullopt, std::nullopt)));
    children.push_back(std::make_unique<Child>(
        "winget.exe", Args{"show", "--id", "Pkg.0", "--exact", "--source", "winget", "--versions",
                           "--disable-interactivity"}));
  }
  int failed_shows = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ChildRun run = children[i]->wait();
    if (i % 2 == 0) EXPECT_EQ(run.full_code, 0u) << run.out;
    else if (run.full_code != 0u) ++failed_shows;
  }
  EXPECT_EQ(failed_shows, 3);
  EXPECT_EQ(sim.read_state().installed.size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(sim.invocations().size(), children.size());
}

}  // namespace
}  // namespace vantora::test_support
