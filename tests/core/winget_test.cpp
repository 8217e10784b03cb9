/*
 * Tests how WinGet is called and how its answers are judged: the argument lists, the scope probes,
 * the Windows 11 gate and the system record. The first tests call pure functions. The later ones
 * start real child processes, found through PATH, first against a shell script with fixed replies
 * and then against the WinGet simulator. The registry is a JSON file read through FileRegistry, so
 * a test writes that file and sets PATH before it calls the code. Both fakes record their calls,
 * which lets tests check what was asked as well as what was answered.
 */
#include "core/winget.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// ---- argument lists -----------------------------------------------------------------------------

struct OperationCase {
  // The name becomes part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within the suite.
  const char* name;
  JobAction action;
  std::optional<std::string> target;
  std::optional<std::string> scope;
  Args expected;
};

class WingetOperationArgs : public ::testing::TestWithParam<OperationCase> {};

TEST_P(WingetOperationArgs, BuildsTheExactList) {
  const auto& c = GetParam();
  auto args = winget_operation_args("Git.Git", c.action, c.target, c.scope);
  // Prints the error and stops here, because the next line dereferences the result.
  ASSERT_TRUE(args.ok()) << args.error();
  EXPECT_EQ(*args, c.expected);
}

// The arguments every job shares, in the order expected right after the verb. It expands inside a
// braced list, so it has to stay a bare, comma-separated sequence without a trailing comma.
#define WINGET_COMMON "--id", "Git.Git", "--exact", "--source", "winget", "--silent", "--disable-interactivity", \
                      "--accept-source-agreements"

INSTANTIATE_TEST_SUITE_P(
    Jobs, WingetOperationArgs,
    ::testing::Values(
        OperationCase{"install_plain", JobAction::install, std::nullopt, std::nullopt,
                      {"install", WINGET_COMMON, "--accept-package-agreements", "--no-upgrade"}},
        OperationCase{"install_machine", JobAction::install, std::nullopt, "machine",
                      {"install", WINGET_COMMON, "--accept-package-agreements", "--scope", "machine", "--no-upgrade"}},
        OperationCase{"install_pinned", JobAction::install, "2.45.1", std::nullopt,
                      {"install", WINGET_COMMON, "--accept-package-agreements", "--version", "2.45.1"}},
        OperationCase{"install_pinned_user", JobAction::install, "2.45.1", "user",
                      {"install", WINGET_COMMON, "--accept-package-agreements", "--scope", "user", "--version",
                       "2.45.1"}},
        OperationCase{"upgrade", JobAction::upgrade, "2.46.0", std::nullopt,
                      {"upgrade", WINGET_COMMON, "--accept-package-agreements", "--version", "2.46.0"}},
        OperationCase{"upgrade_machine", JobAction::upgrade, "2.46.0", "machine",
                      {"upgrade", WINGET_COMMON, "--accept-package-agreements", "--scope", "machine", "--version",
                       "2.46.0"}},
        OperationCase{"uninstall_plain", JobAction::uninstall, std::nullopt, std::nullopt,
                      {"uninstall", WINGET_COMMON}},
        OperationCase{"uninstall_user", JobAction::uninstall, std::nullopt, "user",
                      {"uninstall", WINGET_COMMON, "--scope", "user"}},
        OperationCase{"uninstall_pinned_user", JobAction::uninstall, "1.0", "user",
                      {"uninstall", WINGET_COMMON, "--scope", "user", "--version", "1.0"}},
        // A version from WinGet's output stays one argument, blanks and quotes included.
        OperationCase{"version_with_blank_and_quote", JobAction::install, "1.0 \"beta\"", std::nullopt,
                      {"install", WINGET_COMMON, "--accept-package-agreements", "--version", "1.0 \"beta\""}}),
    [](const auto& info) { return std::string(info.param.name); });

#undef WINGET_COMMON

TEST(WingetOperationArgs, UpgradeWithoutTargetIsRefused) {
  // Tried with and without a scope, so that a given scope cannot stand in for the missing target
  // version.
  for (std::optional<std::string> scope : {std::optional<std::string>(), std::optional<std::string>("user")}) {
    auto args = winget_operation_args("Git.Git", JobAction::upgrade, std::nullopt, scope);
    ASSERT_FALSE(args.ok());
    EXPECT_EQ(args.error(), "Güncelleme hedef sürümü bulunamadı.");
  }
}

TEST(WingetQueryArgs, EveryQueryListInOrder) {
  struct Row {
    Args actual;
    Args expected;
  };
  // Lists are compared whole, so a changed order fails as well as a changed argument. The show and
  // probe queries name one package and add --exact; the two list queries and the export cover all
  // packages of the source.
  const Row rows[] = {
      {winget_export_args("/tmp/c/inventory-1-2.json"),
       {"export", "--output", "/tmp/c/inventory-1-2.json", "--include-versions", "--source", "winget",
        "--disable-interactivity"}},
      {winget_list_args(), {"list", "--source", "winget", "--disable-interactivity"}},
      {winget_upgrade_list_args(), {"list", "--upgrade-available", "--source", "winget", "--disable-interactivity"}},
      {winget_show_versions_args("Python.Python.3.12"),
       {"show", "--id", "Python.Python.3.12", "--exact", "--source", "winget", "--versions",
        "--disable-interactivity"}},
      {winget_scope_probe_args("MongoDB.Compass.Full", "user"),
       {"list", "--id", "MongoDB.Compass.Full", "--exact", "--source", "winget", "--scope", "user",
        "--disable-interactivity"}},
      {winget_version_args(), {"--version"}},
      {node_version_command().args, {"--version"}},
  };
  for (const Row& row : rows) EXPECT_EQ(row.actual, row.expected);
  EXPECT_EQ(winget_command().program, "winget.exe");
  // The command comes with no arguments of its own; the caller sets them, as the installer test at
  // the end does with an operation list.
  EXPECT_TRUE(winget_command().args.empty());
  EXPECT_EQ(node_version_command().program, "node.exe");
}

// ---- scope probe verdicts ------------------------------------------------------------------------

struct ProbeCase {
  // When started is false the run is an error in place of a result, and exit_code and out are not
  // used.
  const char* name;
  bool started;
  std::int32_t exit_code;
  std::string out;
  ProbeAnswer expected;
};

class ScopeProbeAnswer : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ScopeProbeAnswer, ReadsTheRun) {
  const auto& c = GetParam();
  // The second text holds the id on purpose. If the verdict looked at it, cases such as
  // exit_zero_without_id would turn into yes.
  Result<CapturedRun> run = c.started ? Result<CapturedRun>(CapturedRun{c.out, "ignored Git.Git", c.exit_code})
                                      : Result<CapturedRun>(Error{"\"winget.exe\" programı bulunamadı"});
  EXPECT_EQ(scope_probe_answer(run, "Git.Git"), c.expected);
}

const std::string table_head = "Name  Id       Version\r\n----------------------\r\n";

// The exit code is judged before the text. Zero means the output is searched for the id as a whole
// word, so "Git.Git.Beta" and "Git.Git|2.45.1" give no. The no-package code gives no even if the
// id is printed, and another failure gives unknown even if the id is printed. The cast on
// 0x8A15000F is needed because the value does not fit a signed 32-bit integer, and braces forbid
// the narrowing.
INSTANTIATE_TEST_SUITE_P(
    Runs, ScopeProbeAnswer,
    ::testing::Values(
        ProbeCase{"listed", true, 0, table_head + "Git   Git.Git  2.45.1\r\n", ProbeAnswer::yes},
        ProbeCase{"listed_other_case", true, 0, table_head + "Git   git.GIT  2.45.1\r\n", ProbeAnswer::yes},
        ProbeCase{"listed_after_tab_and_nbsp", true, 0, "Git\tx\xC2\xA0Git.Git\xC2\xA0" "2.45\n", ProbeAnswer::yes},
        ProbeCase{"longer_id", true, 0, table_head + "Git   Git.Git.Beta  2.45.1\r\n", ProbeAnswer::no},
        ProbeCase{"prefixed_id", true, 0, table_head + "Git   xGit.Git  2.45.1\r\n", ProbeAnswer::no},
        ProbeCase{"glued_to_text", true, 0, "Git.Git|2.45.1\r\n", ProbeAnswer::no},
        ProbeCase{"exit_zero_without_id", true, 0, "No installed package found matching input criteria.\r\n",
                  ProbeAnswer::no},
        ProbeCase{"no_package_found_code", true, winget_no_package_found, "", ProbeAnswer::no},
        ProbeCase{"no_package_found_code_ignores_output", true, winget_no_package_found, "Git.Git\n", ProbeAnswer::no},
        ProbeCase{"other_failure", true, 1, "Git.Git\n", ProbeAnswer::unknown},
        ProbeCase{"source_failure", true, static_cast<std::int32_t>(0x8A15000Fu), "", ProbeAnswer::unknown},
        ProbeCase{"not_started", false, 0, "", ProbeAnswer::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- WinGet stand-in on PATH ---------------------------------------------------------------------

struct Reply {
  // What the script prints, and the full 32-bit exit code it reports. A missing Reply stands for a
  // plain failure, not for an empty answer.
  std::string out;
  std::uint32_t code = 0;
};

// A temporary folder first on PATH holding a "winget.exe" script that answers the scope probes and the
// version query with fixed replies and logs every invocation. Each test runs in its own process, so the
// environment is changed before any thread starts.
class WingetStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterised tests contain slashes, as in "Scopes/UserOnlyInstall", which would
    // turn one folder name into nested folders.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // The process id and the test name together keep tests that run side by side out of each
    // other's folders.
    dir_ = fs::path(::testing::TempDir()) / ("vantora-winget-" + std::to_string(::getpid()) + "-" + name);
    // Process ids are reused, so a folder left by an aborted run could otherwise bring an old
    // calls.log into this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    // Copied into a string first, because the pointer from getenv may no longer be valid after
    // setenv. The fallback covers a process that has no PATH; the script still needs the system's
    // shell tools.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // Wraps text in single quotes for the shell, where nothing inside is expanded. A single quote
  // cannot be escaped within them, so each one closes the quotes, adds an escaped quote and opens
  // them again: it's becomes 'it'\''s'.
  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    return out + "'";
  }

  // Gives the shell commands for one branch of the script: print the text, report the full code on
  // descriptor 3, then exit.
  static std::string answer(const std::optional<Reply>& reply) {
    if (!reply) return "exit 1";  // a failure WinGet might give
    // A POSIX exit status carries only eight bits, so this is what a plain wait would see:
    // 0x8A150014 leaves 0x14, which is 20.
    std::uint32_t low = reply->code & 0xFF;
    // A failing code can have a zero low byte: 0x8A150100 would exit with 0 and look like success,
    // so it exits with 1. Only a code of exactly 0 may exit with 0.
    if (reply->code != 0 && low == 0) low = 1;
    // The text is an argument to printf's '%s' and not the format itself, so percent signs and
    // backslashes in a reply are printed unchanged.
    return "printf '%s' " + quoted(reply->out) + "; echo " + std::to_string(reply->code) + " >&3; exit " +
           std::to_string(low);
  }

  // Writes the script with one reply for each kind of call. A null reply makes that call fail with
  // 1, and a call that fits no branch ends with 2, so an unexpected query is not taken for a
  // success.
  void install_winget(std::optional<Reply> user, std::optional<Reply> machine, std::optional<Reply> version) {
    fs::path script = dir_ / "bin" / "winget.exe";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete before it is made executable and run. The call is logged ahead of the case, which
    // means failing and unknown calls are logged too. The scope branches match anywhere in the
    // joined arguments, but --version only when it is the sole argument.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$*\" >> " << quoted((dir_ / "calls.log").string()) << "\n"
                          << "case \"$*\" in\n"
                          << "  *'--scope user'*) " << answer(user) << " ;;\n"
                          << "  *'--scope machine'*) " << answer(machine) << " ;;\n"
                          << "  --version) " << answer(version) << " ;;\n"
                          << "esac\nexit 2\n";
    // A newly created file has no execute permission, and without it the script could not be
    // started.
    fs::permissions(script, fs::perms::owner_all);
  }

  // Returns one line per call in the order made, with the arguments joined by single blanks, so
  // the borders between arguments are lost. With no call there is no log file, and the result is
  // empty.
  std::vector<std::string> calls() {
    std::ifstream in(dir_ / "calls.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The build is placed into the JSON text as it is, so it must not hold quotes or backslashes.
  // Values that need another JSON type are written by the gate test itself.
  fs::path registry_with_build(const std::string& build) {
    fs::path file = dir_ / "registry.json";
    std::ofstream(file) << R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":)"
                        << R"({"CurrentBuildNumber":")" << build << "\"}}";
    return file;
  }

  fs::path dir_;
  std::string old_path_;
};

// One table row with the id as a word of its own, and exit code 0.
Reply listed(const std::string& id) { return Reply{"Name Id Version\r\n---------------\r\nX " + id + " 1.0\r\n", 0}; }
// A failure code that a probe has to read as "not installed" and not as unknown; the user_only
// case depends on that difference.
Reply not_listed() { return Reply{"No installed package found matching input criteria.\r\n", 0x8A150014u}; }

struct UserOnlyCase {
  const char* name;
  std::optional<Reply> user;
  std::optional<Reply> machine;
  ProbeAnswer expected;
  // Whether the second call is expected. The log is checked against it, so a needless machine
  // probe fails the test even when the answer is right.
  bool machine_probed;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class UserOnlyInstall : public WingetStandIn, public ::testing::WithParamInterface<UserOnlyCase> {};

TEST_P(UserOnlyInstall, AsksMachineScopeOnlyAfterAUserListing) {
  const auto& c = GetParam();
  install_winget(c.user, c.machine, std::nullopt);
  EXPECT_EQ(probe_user_only_install("MongoDB.Compass.Full"), c.expected);
  // The user probe comes first in every case. Comparing the whole log proves that nothing else was
  // called, such as a repeated probe after a failure.
  std::vector<std::string> expected_calls = {
      "list --id MongoDB.Compass.Full --exact --source winget --scope user --disable-interactivity"};
  if (c.machine_probed) {
    expected_calls.push_back(
        "list --id MongoDB.Compass.Full --exact --source winget --scope machine --disable-interactivity");
  }
  EXPECT_EQ(calls(), expected_calls);
}

// The answer is yes only for a user listing together with a machine probe that found nothing. Once
// the user scope does not list this id, the answer is settled as no and the machine scope is not
// asked, even where the package is installed there.
INSTANTIATE_TEST_SUITE_P(
    Scopes, UserOnlyInstall,
    ::testing::Values(
        UserOnlyCase{"user_only", listed("MongoDB.Compass.Full"), not_listed(), ProbeAnswer::yes, true},
        UserOnlyCase{"both_scopes", listed("MongoDB.Compass.Full"), listed("MongoDB.Compass.Full"), ProbeAnswer::no,
                     true},
        UserOnlyCase{"machine_only", not_listed(), listed("MongoDB.Compass.Full"), ProbeAnswer::no, false},
        UserOnlyCase{"user_listing_of_another_id", listed("MongoDB.Compass.Isolated"), not_listed(), ProbeAnswer::no,
                     false},
        UserOnlyCase{"user_probe_failed", std::nullopt, not_listed(), ProbeAnswer::unknown, false},
        // A failed machine probe must not read as "not installed machine-wide": that would plan an
        // uninstall of the user copy on no evidence.
        UserOnlyCase{"machine_probe_failed", listed("MongoDB.Compass.Full"), std::nullopt, ProbeAnswer::unknown,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WingetStandIn, ScopeProbeWithoutWingetIsUnknown) {
  // No winget.exe anywhere on PATH.
  ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  // A program that cannot be started must not read as "not installed", and the combined probe has
  // to pass the unknown on.
  EXPECT_EQ(probe_install_scope("Git.Git", "user"), ProbeAnswer::unknown);
  EXPECT_EQ(probe_user_only_install("Git.Git"), ProbeAnswer::unknown);
}

// ---- Windows 11 gate -----------------------------------------------------------------------------

struct BuildCase {
  const char* name;
  std::string stored;  // JSON of the stored value; empty: no value at all
  bool windows_11;
};

class Windows11Gate : public WingetStandIn, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(Windows11Gate, ReadsTheBuildNumber) {
  fs::path file = dir_ / "registry.json";
  // An empty text gives a version key that exists but has no values, so the no_value case differs
  // from a missing key. Other texts go in as raw JSON, which lets a case choose a string, a number
  // or an array.
  std::string values = GetParam().stored.empty() ? "{}" : "{\"CurrentBuildNumber\":" + GetParam().stored + "}";
  std::ofstream(file) << R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":)" << values
                      << "}";
  EXPECT_EQ(is_windows_11(FileRegistry(file)), GetParam().windows_11);
}

// The stored text must be decimal ASCII digits with at most one plus sign before them, and must
// fit 32 unsigned bits: 4294967295 passes, 4294967296 does not. Leading zeros are allowed, while a
// blank or line feed on either side is not trimmed and fails. A number is refused even at 22631,
// and an array counts only when it holds a single string.
INSTANTIATE_TEST_SUITE_P(
    Builds, Windows11Gate,
    ::testing::Values(BuildCase{"threshold", "\"22000\"", true}, BuildCase{"just_below", "\"21999\"", false},
                      BuildCase{"current", "\"26100\"", true}, BuildCase{"plus_sign", "\"+22000\"", true},
                      BuildCase{"plus_sign_below", "\"+21999\"", false}, BuildCase{"leading_zeros", "\"0026100\"", true},
                      BuildCase{"leading_blank", "\" 22000\"", false}, BuildCase{"trailing_blank", "\"22000 \"", false},
                      BuildCase{"trailing_line_feed", "\"22000\\n\"", false},
                      BuildCase{"decimal_point", "\"22000.1\"", false}, BuildCase{"letter", "\"2200a\"", false},
                      BuildCase{"minus_sign", "\"-22000\"", false}, BuildCase{"two_signs", "\"++22000\"", false},
                      BuildCase{"empty", "\"\"", false}, BuildCase{"lone_sign", "\"+\"", false},
                      BuildCase{"largest_u32", "\"4294967295\"", true},
                      BuildCase{"beyond_u32", "\"4294967296\"", false},
                      BuildCase{"far_beyond_u32", "\"99999999999999999999999\"", false},
                      BuildCase{"fullwidth_digits", "\"\xEF\xBC\x92\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\"",
                                false},
                      BuildCase{"dword_value", "22631", false}, BuildCase{"multi_string_one", "[\"22631\"]", true},
                      BuildCase{"multi_string_two", "[\"22631\",\"1\"]", false},
                      BuildCase{"no_value", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WingetStandIn, GateWithoutRegistryFileOrUnreadableFileIsClosed) {
  // Failures to read close the gate: a file that does not exist and, below, JSON cut off in the
  // middle of a key both give false.
  EXPECT_FALSE(is_windows_11(FileRegistry(dir_ / "missing.json")));
  std::ofstream(dir_ / "broken.json") << "{\"HKEY_LOCAL_MACHINE";
  EXPECT_FALSE(is_windows_11(FileRegistry(dir_ / "broken.json")));
}

TEST_F(WingetStandIn, GateReadsTheRegistryAfreshAtEachCall) {
  fs::path file = registry_with_build("19045");
  // The same object serves both calls. If the gate or the registry kept the first answer, the
  // change from 19045 to 22631 would go unseen and the last check would fail.
  FileRegistry registry(file);
  EXPECT_FALSE(is_windows_11(registry));
  ASSERT_TRUE(registry.write_string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                    "CurrentBuildNumber", "22631")
                  .ok());
  EXPECT_TRUE(is_windows_11(registry));
}

// ---- system_info ---------------------------------------------------------------------------------

struct SystemInfoCase {
  const char* name;
  std::optional<Reply> version;  // nullopt: winget.exe is not on PATH
  std::string build;
  SystemInfo expected;
};

class SystemInfoBlocking : public WingetStandIn, public ::testing::WithParamInterface<SystemInfoCase> {};

TEST_P(SystemInfoBlocking, FillsTheRecord) {
  const auto& c = GetParam();
  if (c.version) {
    // The scope replies stay null because system_info_blocking is expected to ask only for the
    // version.
    install_winget(std::nullopt, std::nullopt, c.version);
  } else {
    ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  EXPECT_EQ(system_info_blocking(FileRegistry(registry_with_build(c.build))), c.expected);
}

// An empty version and an absent one differ: blank output from a successful run gives "", while a
// failed run gives no version even though it printed one. Blanks are trimmed at the ends only, the
// no-break space included, and a byte that is not UTF-8 becomes U+FFFD. The version is reported on
// an unsupported build too, so the two halves of the record do not depend on each other.
INSTANTIATE_TEST_SUITE_P(
    Machines, SystemInfoBlocking,
    ::testing::Values(
        SystemInfoCase{"windows_11", Reply{"v1.9.25200\r\n", 0}, "26100",
                       SystemInfo{"Windows 11", "x86_64", "v1.9.25200", true}},
        SystemInfoCase{"old_build_still_reports_winget", Reply{"v1.6.3133\r\n", 0}, "19045",
                       SystemInfo{"Windows (sürüm desteklenmiyor)", "x86_64", "v1.6.3133", false}},
        SystemInfoCase{"blank_output_is_empty_text", Reply{"  \r\n\t", 0}, "22631",
                       SystemInfo{"Windows 11", "x86_64", "", true}},
        SystemInfoCase{"inner_blanks_kept", Reply{"\xC2\xA0v1.9 preview \n", 0}, "22631",
                       SystemInfo{"Windows 11", "x86_64", "v1.9 preview", true}},
        SystemInfoCase{"invalid_bytes_replaced", Reply{"v1.\xFF" "9\n", 0}, "22631",
                       SystemInfo{"Windows 11", "x86_64", "v1.\xEF\xBF\xBD" "9", true}},
        SystemInfoCase{"failed_query", Reply{"v1.9.25200\r\n", 1}, "22631",
                       SystemInfo{"Windows 11", "x86_64", std::nullopt, true}},
        SystemInfoCase{"failed_query_with_32_bit_code", Reply{"v1.9.25200\r\n", 0x8A150100u}, "22631",
                       SystemInfo{"Windows 11", "x86_64", std::nullopt, true}},
        SystemInfoCase{"winget_missing", std::nullopt, "22631", SystemInfo{"Windows 11", "x86_64", std::nullopt, true}},
        SystemInfoCase{"winget_missing_old_build", std::nullopt, "not a number",
                       SystemInfo{"Windows (sürüm desteklenmiyor)", "x86_64", std::nullopt, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- through the WinGet simulator ----------------------------------------------------------------

namespace through_simulator {

using test_support::SimState;
using test_support::WingetSim;

constexpr const char* compass = "MongoDB.Compass.Full";

struct CompassCase {
  const char* name;
  std::vector<std::string> installed_scopes;
  std::optional<std::uint32_t> probe_fault;
  ProbeAnswer expected;
  // How many scope probes the simulator must have seen: 2 when the user scope lists the package,
  // otherwise 1.
  std::size_t probes;
};

class WingetSimulatorScopes : public ::testing::TestWithParam<CompassCase> {};

TEST_P(WingetSimulatorScopes, UserOnlyInstallOfCompass) {
  const auto& c = GetParam();
  SimState state;
  // The source offers 1.44.0 while 1.43.0 is installed, so the probe has to answer about an
  // installation that also has an update waiting.
  state.sourcePackages.push_back(test_support::sim_source(compass, {"1.44.0", "1.43.0"}));
  for (const auto& scope : c.installed_scopes) {
    state.installed.push_back(test_support::sim_installed(compass, "1.43.0", scope));
  }
  // Faults, like packages, go into the state before the simulator is built from it.
  if (c.probe_fault) state.faults.push_back(test_support::sim_fault("scope-probe", *c.probe_fault));
  WingetSim sim(state);
  EXPECT_EQ(probe_user_only_install(compass), c.expected);
  auto probes = sim.invocations_of("scope-probe");
  // An ASSERT, because the next line reads the first element and an empty list would make that
  // undefined.
  ASSERT_EQ(probes.size(), c.probes);
  EXPECT_EQ(probes[0].argv, winget_scope_probe_args(compass, "user"));
}

INSTANTIATE_TEST_SUITE_P(
    Machines, WingetSimulatorScopes,
    ::testing::Values(CompassCase{"user_only", {"user"}, std::nullopt, ProbeAnswer::yes, 2},
                      CompassCase{"both_scopes", {"user", "machine"}, std::nullopt, ProbeAnswer::no, 2},
                      CompassCase{"machine_only", {"machine"}, std::nullopt, ProbeAnswer::no, 1},
                      CompassCase{"not_installed", {}, std::nullopt, ProbeAnswer::no, 1},
                      CompassCase{"probe_fails", {"user"}, 0x8A15000Fu, ProbeAnswer::unknown, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* name;
  std::optional<test_support::SimFault> fault;
  // Null when the query failed; an empty text when it succeeded but printed only blanks.
  std::optional<std::string> expected;
};

class WingetSimulatorSystemInfo : public ::testing::TestWithParam<VersionCase> {};

TEST_P(WingetSimulatorSystemInfo, ReportsTheVersionQuery) {
  SimState state;
  if (GetParam().fault) state.faults.push_back(*GetParam().fault);
  WingetSim sim(state);
  fs::path registry_file = sim.dir() / "registry.json";
  std::ofstream(registry_file) << R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":)"
                               << R"({"CurrentBuildNumber":"26100"}})";
  SystemInfo info = system_info_blocking(FileRegistry(registry_file));
  EXPECT_EQ(info, (SystemInfo{"Windows 11", "x86_64", GetParam().expected, true}));
  // The record must be filled from a single run; a second query would only cost another process
  // start.
  EXPECT_EQ(sim.invocations_of("version").size(), 1u);
}

// Replaces only the printed text and sets no exit code, so the run still counts as a success. That
// is what separates the blank case from the failed one.
test_support::SimFault version_output(std::string text) {
  test_support::SimFault fault;
  fault.verb = "version";
  fault.stdoutText = std::move(text);
  return fault;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, WingetSimulatorSystemInfo,
    ::testing::Values(VersionCase{"plain", std::nullopt, "v1.9.25200"},
                      VersionCase{"blank", version_output(" \r\n"), ""},
                      VersionCase{"failed", test_support::sim_fault("version", 0x8A150100u), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct InstallerCase {
  const char* name;
  std::optional<std::uint32_t> code;
  // The code as the child's wait returns it. It is signed, so values from 0x80000000 upwards
  // arrive as negative numbers with the same bits.
  std::int32_t expected;
};

class WingetSimulatorInstaller : public ::testing::TestWithParam<InstallerCase> {};

TEST_P(WingetSimulatorInstaller, FullExitCodeAndBothOutputsArrive) {
  SimState state;
  state.sourcePackages.push_back(test_support::sim_source("Git.Git", {"2.45.1"}));
  // Fifty lines, mixed over both outputs, give each of the two readers something to count.
  state.installerOutput.lines = 50;
  state.installerOutput.stderrMode = "interleaved";
  if (GetParam().code) state.faults.push_back(test_support::sim_fault("install", *GetParam().code));
  WingetSim sim(state);

  ChildCommand command = winget_command();
  auto args = winget_operation_args("Git.Git", JobAction::install, std::nullopt, std::nullopt);
  ASSERT_TRUE(args.ok());
  command.args = *args;
  auto child = spawn_piped(command);
  ASSERT_TRUE(child.ok()) << child.error();

  std::size_t out_lines = 0, err_lines = 0;
  // Takes the pipe by value, so each thread owns its end. The loop stops at the end of the stream
  // or at a read error, and a last line without a line break is left to LineReader.
  auto count = [](PipeReader pipe, std::size_t& lines) {
    LineReader reader(pipe);
    for (auto line = reader.read_line(); line.ok() && line->has_value(); line = reader.read_line()) ++lines;
  };
  // Both pipes are drained while the child runs. Reading one to its end before the other, or
  // waiting first, could hang: a child blocked on a full pipe never exits. std::ref is needed
  // because std::thread copies its arguments, and the counts would otherwise stay 0 here.
  std::thread out_reader(count, std::move(child->out()), std::ref(out_lines));
  std::thread err_reader(count, std::move(child->err()), std::ref(err_lines));
  auto code = child->wait();
  // Both joins come before the ASSERT on the code. A failed ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the whole process. The counts may be read only
  // after the joins as well.
  out_reader.join();
  err_reader.join();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, GetParam().expected);
  EXPECT_GT(out_lines, 0u);
  EXPECT_GT(err_lines, 0u);
  auto runs = sim.invocations_of("install");
  ASSERT_EQ(runs.size(), 1u);
  // The arguments must reach the program as the same separate items that were built, with none
  // split, merged or quoted again.
  EXPECT_EQ(runs[0].argv, *args);
}

// Three of these codes would be lost in an eight-bit exit status: 3010 would arrive as 194,
// 0x8A150109 as 9, and 0x8A150100 as 0, which reads as success. The plain 0 and 1 show that
// ordinary codes pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Codes, WingetSimulatorInstaller,
    ::testing::Values(InstallerCase{"success", std::nullopt, 0}, InstallerCase{"reboot_3010", 3010u, 3010},
                      InstallerCase{"reboot_required", 0x8A150109u, static_cast<std::int32_t>(0x8A150109u)},
                      InstallerCase{"failed_1", 1u, 1},
                      InstallerCase{"failed_low_byte_zero", 0x8A150100u, static_cast<std::int32_t>(0x8A150100u)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace through_simulator

}  // namespace
}  // namespace vantora
