// The Win32 process layer with real children under Wine: the WinGet simulator as winget.exe and
// node.exe, and Windows' own find.exe.
#include <windows.h>
#include <tlhelp32.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_system.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

using test_support::sim_fault;
using test_support::SimFault;
using test_support::WingetSim;
using ::testing::HasSubstr;

ChildCommand winget(std::vector<std::string> args) { return ChildCommand{"winget.exe", std::move(args)}; }

// Reads every line of one pipe.
std::vector<std::string> read_lines(PipeReader& pipe) {
  std::vector<std::string> lines;
  LineReader reader(pipe);
  for (;;) {
    auto line = reader.read_line();
    if (!line.ok() || !line->has_value()) return lines;
    lines.push_back(std::move(**line));
  }
}

// Makes this process's own standard input a pipe that holds `text` and ends, for as long as it lives.
class StandardInputFromPipe {
 public:
  explicit StandardInputFromPipe(const std::string& text) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end_, &write_end, &inheritable, 0));
    DWORD written = 0;
    WriteFile(write_end, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(write_end);
    previous_ = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, read_end_);
  }
  ~StandardInputFromPipe() {
    SetStdHandle(STD_INPUT_HANDLE, previous_);
    CloseHandle(read_end_);
  }

 private:
  HANDLE read_end_ = nullptr;
  HANDLE previous_ = nullptr;
};

TEST(WindowsChildProcess, InputIsTheNullDeviceNotTheProgramsOwn) {
  // find.exe prints the lines of its input that hold the word. Had the child been given this program's
  // own input, it would find the word there.
  StandardInputFromPipe input("vantora\r\n");
  auto run = run_captured(ChildCommand{"find.exe", {"vantora"}});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->exit_code, 1);  // nothing found
}

TEST(WindowsChildProcess, BothOutputsAreDrainedWholeWithoutDeadlock) {
  // The simulator writes megabytes on standard error before anything on standard output: a reader that
  // drained standard output to its end first would wait for ever on a child blocked writing standard error.
  WingetSim sim;
  SimFault fault;
  fault.verb = "version";
  fault.stderrText = std::string(3000000, 'e');
  fault.stdoutText = std::string(4000000, 'o');
  fault.exitCode = 0;
  sim.state().faults = {fault};
  sim.write();
  auto run = run_captured(winget({"--version"}));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  ASSERT_EQ(run->out.size(), 4000000u);
  ASSERT_EQ(run->err.size(), 3000000u);
  EXPECT_EQ(run->out.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(run->err.find_first_not_of('e'), std::string::npos);
}

TEST(WindowsChildProcess, ExitCodesAreReadInFull) {
  struct Case {
    std::uint32_t code;
    std::int32_t read;
  };
  const std::vector<Case> cases = {{0, 0},
                                   {1, 1},
                                   {3010, 3010},
                                   {0x8A150014u, static_cast<std::int32_t>(0x8A150014u)},
                                   {0x8A150109u, -1978334967}};
  WingetSim sim;
  for (const Case& c : cases) {
    sim.state().faults = {sim_fault("version", c.code)};
    sim.write();
    auto run = run_captured(winget({"--version"}));
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, c.read) << c.code;

    auto child = spawn_piped(winget({"--version"}));
    ASSERT_TRUE(child.ok()) << child.error();
    read_lines(child->out());
    auto code = child->wait();
    ASSERT_TRUE(code.ok()) << code.error();
    EXPECT_EQ(*code, c.read) << c.code;
  }
}

TEST(WindowsChildProcess, ArgumentsReachTheChildUnchanged) {
  // The simulator records the arguments it parsed from its command line; an unknown command keeps them all.
  WingetSim sim;
  const std::vector<std::string> args = {"vantora-echo",
                                         "with space",
                                         "",
                                         "q\"uote",
                                         "\"",
                                         "trailing\\",
                                         "C:\\Program Files\\",
                                         "back\\\\\"slash",
                                         "tab\there",
                                         "Çağrı Işık ğüşiöç İĞÜŞÖÇ",
                                         "%PATH%&|<>^"};
  auto run = run_captured(winget(args));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(static_cast<std::uint32_t>(run->exit_code), 0x8A150002u);  // invalid arguments
  const auto runs = sim.invocations();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, args);
}

TEST(WindowsChildProcess, LinesOfARunningChildArriveWhileItRuns) {
  WingetSim sim;
  sim.state().sourcePackages = {test_support::sim_source("Git.Git", {"2.45.1"})};
  test_support::SimInstallerOutput output;
  output.lines = 6;
  output.intervalMs = 250;
  output.stderrMode = "interleaved";
  sim.state().installerOutput = output;
  sim.write();
  auto child = spawn_piped(winget({"install", "--id", "Git.Git", "--exact", "--source", "winget", "--silent",
                                   "--disable-interactivity", "--accept-source-agreements",
                                   "--accept-package-agreements", "--no-upgrade"}));
  ASSERT_TRUE(child.ok()) << child.error();
  std::vector<std::string> err_lines;
  std::thread err_thread([&] { err_lines = read_lines(child->err()); });
  LineReader out(child->out());
  bool extracting_seen_while_running = false;
  std::vector<std::string> out_lines;
  for (;;) {
    auto line = out.read_line();
    ASSERT_TRUE(line.ok()) << line.error();
    if (!line->has_value()) break;
    if ((*line)->rfind("Extracting 1/", 0) == 0) {
      const auto runs = sim.invocations_of("install");
      extracting_seen_while_running = runs.size() == 1 && !runs[0].end;
    }
    out_lines.push_back(std::move(**line));
  }
  err_thread.join();
  auto code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(extracting_seen_while_running);
  EXPECT_THAT(err_lines, ::testing::ElementsAre(HasSubstr("Extracting 2/6"), HasSubstr("Extracting 4/6"),
                                                HasSubstr("Extracting 6/6")));
  ASSERT_FALSE(out_lines.empty());
  EXPECT_EQ(out_lines.back(), "Successfully installed");
}

TEST(WindowsChildProcess, ProgramsAreFoundOnThePathOnlyNeverInTheCurrentFolder) {
  WingetSim sim;
  testing_support::TempFolder folder("vantora-cwd");
  const auto probe = folder.path() / "vantora-cwd-probe.exe";
  std::filesystem::copy_file(WingetSim::bin_dir() / "node.exe", probe);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  test_support::ScopedEnv env;
  const std::string system_path = test_support::get_env("PATH").value_or("");

  // In the current folder only, and through a relative PATH entry: not found.
  env.set("PATH", system_path);
  auto in_current_folder = run_captured(ChildCommand{"vantora-cwd-probe.exe", {"--version"}});
  env.set("PATH", ".;" + system_path);
  auto through_relative_entry = run_captured(ChildCommand{"vantora-cwd-probe.exe", {"--version"}});
  // An absolute PATH entry finds it.
  env.set("PATH", test_support::utf8(folder.path()) + ";" + system_path);
  auto on_path = run_captured(ChildCommand{"vantora-cwd-probe.exe", {"--version"}});
  std::filesystem::current_path(previous);

  for (const auto* failed : {&in_current_folder, &through_relative_entry}) {
    ASSERT_FALSE(failed->ok());
    EXPECT_THAT(failed->error(), HasSubstr("\"vantora-cwd-probe.exe\""));
    EXPECT_THAT(failed->error(), HasSubstr("bulunamadı"));
  }
  ASSERT_TRUE(on_path.ok()) << on_path.error();
  EXPECT_EQ(sim.invocations_of("node").size(), 1u);
}

TEST(WindowsChildProcess, MissingProgramIsAClearStartError) {
  ChildCommand command{"vantora-no-such-program.exe", {"--version"}};
  auto run = run_captured(command);
  ASSERT_FALSE(run.ok());
  EXPECT_THAT(run.error(), HasSubstr("\"vantora-no-such-program.exe\""));
  EXPECT_THAT(run.error(), HasSubstr("bulunamadı"));
  auto child = spawn_piped(command);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error(), run.error());
}

// How many processes run the program of this file name (the simulator under a name of its own).
int processes_named(const std::wstring& file_name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, file_name.c_str()) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

bool wait_until_none_named(const std::wstring& file_name) {
  for (int i = 0; i < 500 && processes_named(file_name) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return processes_named(file_name) == 0;
}

// The simulator copied under a name no other test uses, first on PATH, so its processes can be counted.
class NamedSimulator {
 public:
  explicit NamedSimulator(const std::string& name) : folder_("vantora-named-sim"), name_(name + ".exe") {
    std::filesystem::copy_file(WingetSim::bin_dir() / "winget.exe", folder_.path() / name_);
    env_.set("PATH", test_support::utf8(folder_.path()) + ";" + test_support::get_env("PATH").value_or(""));
  }
  const std::string& program() const { return name_; }
  std::wstring file_name() const { return test_support::wide(name_); }

 private:
  testing_support::TempFolder folder_;
  std::string name_;
  test_support::ScopedEnv env_;
};

// The run limit leaves a loaded machine time to start cmd.exe and the simulator under Wine before it
// strikes.
QueryLimits short_limits() {
  QueryLimits limits;
  limits.pipe_grace = std::chrono::milliseconds(300);
  limits.run_limit = std::chrono::seconds(8);
  limits.output_cap = std::size_t{1} << 20;
  return limits;
}

// A grace test must end at the grace, never at the run limit, however slowly the child starts.
QueryLimits grace_limits() {
  QueryLimits limits = short_limits();
  limits.run_limit = std::chrono::seconds(60);
  return limits;
}

TEST(WindowsQueryBounds, AHelperHoldingTheOutputsGetsAGraceThenTheRunGoesOn) {
  WingetSim sim;
  NamedSimulator named("vantora-grace-probe");
  const auto helper_gate = sim.make_gate_file("helper");
  SimFault fault;
  fault.verb = "version";
  fault.lingerGate = test_support::utf8(helper_gate);
  sim.state().faults = {fault};
  sim.write();

  auto run = run_captured(ChildCommand{named.program(), {"--version"}}, grace_limits());
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out, "v1.9.25200\r\n");
  EXPECT_EQ(run->exit_code, 0);
  // The helper is not the query's to end: it runs on until its gate opens.
  EXPECT_EQ(processes_named(named.file_name()), 1);
  WingetSim::open_gate(helper_gate);
  EXPECT_TRUE(wait_until_none_named(named.file_name()));
}

TEST(WindowsQueryBounds, AQueryPastTheRunLimitIsEndedWithEverythingItStarted) {
  // cmd.exe runs one query that leaves a helper behind, then a second that runs for a minute: the job
  // of the query holds cmd.exe, the helper and the second run.
  WingetSim sim;
  NamedSimulator named("vantora-limit-probe");
  const auto helper_gate = sim.make_gate_file("helper");
  SimFault fault;
  fault.verb = "version";
  fault.lingerGate = test_support::utf8(helper_gate);
  sim.state().faults = {fault};
  sim.write();

  auto run = run_captured(ChildCommand{"cmd.exe", {"/c", named.program() + " --version & " + named.program() +
                                                              " " + "--sim-linger 60000"}},
                          short_limits());
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), query_run_limit_error("cmd.exe", short_limits().run_limit));
  const auto versions = sim.invocations_of("version");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_TRUE(versions[0].end.has_value());  // the helper was started before the limit struck
  EXPECT_TRUE(wait_until_none_named(named.file_name())) << "a process of the query was left running";
  WingetSim::open_gate(helper_gate);
}

TEST(WindowsQueryBounds, OutputBeyondTheCapEndsTheQuery) {
  WingetSim sim;
  const std::size_t cap = short_limits().output_cap;
  SimFault at_cap;
  at_cap.verb = "version";
  at_cap.stdoutText = std::string(cap, 'o');
  at_cap.exitCode = 0;
  at_cap.uses = 1;
  SimFault over;
  over.verb = "version";
  over.extraOutputBytes = static_cast<std::int64_t>(cap) * 4;
  sim.state().faults = {at_cap, over};
  sim.write();

  auto exactly = run_captured(winget({"--version"}), short_limits());
  ASSERT_TRUE(exactly.ok()) << exactly.error();
  EXPECT_EQ(exactly->out.size(), cap);
  auto beyond = run_captured(winget({"--version"}), short_limits());
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error(), query_output_cap_error("winget.exe", cap));
}

TEST(WindowsChildProcessConcurrency, ChildrenStartedTogetherNeverHoldEachOthersPipes) {
  // One thread keeps starting children held at a gate while this one runs short ones to completion. A
  // short run ends only when no process holds its pipes' write ends, so a held child that had inherited
  // a copy would keep it from ending until the gate opens.
  constexpr int rounds = 12;
  WingetSim sim;
  const auto gate = sim.add_gate("show");
  std::vector<PipedChild> held;
  std::thread starter([&] {
    for (int i = 0; i < rounds; ++i) {
      auto child = spawn_piped(winget({"show", "--id", "Git.Git", "--exact", "--source", "winget", "--versions",
                                       "--disable-interactivity"}));
      if (child.ok()) held.push_back(std::move(*child));
    }
  });
  std::atomic<int> finished{0};
  std::thread runner([&] {
    for (int i = 0; i < rounds; ++i) {
      auto run = run_captured(winget({"--version"}));
      EXPECT_TRUE(run.ok());
      ++finished;
    }
  });
  starter.join();
  // Every short run must end while the gate is still closed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (finished < rounds && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int finished_while_held = finished;
  WingetSim::open_gate(gate);
  runner.join();
  for (PipedChild& child : held) {
    read_lines(child.out());
    (void)child.wait();
  }
  EXPECT_EQ(held.size(), static_cast<std::size_t>(rounds));
  EXPECT_EQ(finished_while_held, rounds);
}

}  // namespace
}  // namespace vantora
