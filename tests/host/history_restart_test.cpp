// A program killed with SIGKILL while an installer streams its log, then started again: the stored row
// still reads, the history before the run is whole, and the interrupted job comes back repaired with a
// log that begins like the last one the page was shown.
//
// Installer lines are shown at once and stored in batches, so a line can be stored before the next poll
// shows it. The installer is therefore held after `shown_lines` lines: the kill comes once the page has
// been shown every line there is, and at least one batch of them is stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/admission.hpp"
#include "core/catalog.hpp"
#include "core/queue_saves.hpp"
#include "core/queue_texts.hpp"
#include "core/runner.hpp"
#include "core/store.hpp"
#include "host/app_handle.hpp"
#include "host/setup.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::FakeShell;
using test_support::sim_source;
using test_support::WingetSim;

constexpr int history_jobs = 300;
constexpr std::size_t shown_lines = 60;

Snapshot finished_history() {
  Snapshot history;
  for (int i = 0; i < history_jobs; ++i) {
    Job job;
    job.id = "1700000000000-" + std::to_string(i);
    job.toolId = "git";
    job.status = std::string(job_status::succeeded);
    job.message = "Kurulum doğrulandı.";
    job.logs = {"Kurulum doğrulandı.", "satır " + std::to_string(i)};
    job.createdAt = 1700000000000;
    job.exitCode = 0;
    job.packageId = "Git.Git";
    history.jobs.push_back(std::move(job));
  }
  return history;
}

bool write_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + sent, text.size() - sent);
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

class HistoryRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.state().sourcePackages.push_back(sim_source("Git.Git", {"2.45.1"}, "Git"));
    test_support::SimInstallerOutput output;
    output.lines = 190;
    output.intervalMs = 15;
    output.holdAfter = static_cast<int>(shown_lines);
    output.holdGate = hold_.string();
    sim_.state().installerOutput = output;
    sim_.write();
    folders_ = AppFolders{sim_.dir() / "data", sim_.dir() / "cache"};
    fs::create_directories(folders_.data);
    ASSERT_TRUE(save_snapshot(folders_.data / "kestro.sqlite3", finished_history()).ok());
  }

  Status start(HostApp& app) {
    SetupSteps steps = default_setup_steps();
    steps.resolve_folders = [this]() -> Result<AppFolders> { return folders_; };
    steps.setup_tray = [](HostApp&) { return Status{}; };
    return setup_app(app, steps);
  }

  // The program under test: starts, admits a Git install and sends every poll's reply down the pipe,
  // each as its length on a line and then the text, until it is killed.
  [[noreturn]] void run_program(int out_fd) {
    FakeShell shell;
    HostApp app(shell);
    if (!start(app).ok()) ::_exit(3);
    Result<std::vector<Tool>> tools = load_catalog();
    const PlannedJob install{std::nullopt, *find_tool(*tools, "git"), std::nullopt, std::nullopt, JobAction::install};
    if (!enqueue_plan(app, app.state(), {install}).ok()) ::_exit(4);
    for (;;) {
      std::promise<Result<std::string>> polled;
      request_snapshot(app.state(), SnapshotAsk{}, [&](Result<std::string> text) { polled.set_value(std::move(text)); });
      Result<std::string> text = polled.get_future().get();
      if (!text || !write_all(out_fd, std::to_string(text->size()) + "\n" + *text)) ::_exit(5);
      std::this_thread::sleep_for(20ms);
    }
  }

  WingetSim sim_;
  const fs::path hold_ = sim_.make_gate_file("installer-output");
  AppFolders folders_;
};

TEST_F(HistoryRestart, KillDuringAStreamingInstallKeepsTheHistoryAndAPrefixOfTheShownLog) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::close(pipe_fds[0]);
    run_program(pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  FILE* replies = ::fdopen(pipe_fds[0], "r");
  ASSERT_NE(replies, nullptr);

  // Read polls until the installer is well into its output, then kill the program mid-stream.
  Snapshot shown;
  auto read_reply = [&]() -> bool {
    std::size_t size = 0;
    if (std::fscanf(replies, "%zu\n", &size) != 1) return false;
    std::string text(size, '\0');
    if (std::fread(text.data(), 1, size, replies) != size) return false;
    Result<Snapshot> snapshot = deserialize_snapshot(text);
    if (!snapshot) return false;
    shown = std::move(*snapshot);
    return true;
  };
  const auto output_lines = [](const Snapshot& snapshot) {
    if (snapshot.jobs.size() <= history_jobs) return std::size_t{0};
    std::size_t lines = 0;
    for (const std::string& line : snapshot.jobs.back().logs) lines += line.rfind("Extracting", 0) == 0 ? 1 : 0;
    return lines;
  };
  const auto stored_lines = [this, &output_lines] {
    Result<StoreConnection> connection = open_store(folders_.data / "kestro.sqlite3");
    if (!connection) return std::size_t{0};
    Result<Snapshot> stored = load_snapshot(*connection);
    return stored ? output_lines(*stored) : std::size_t{0};
  };
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while ((output_lines(shown) < shown_lines || stored_lines() == 0) && std::chrono::steady_clock::now() < give_up) {
    if (!read_reply()) break;
  }
  ASSERT_EQ(output_lines(shown), shown_lines) << "the installer never streamed";
  ASSERT_GT(stored_lines(), 0u) << "no installer line was stored";
  ::kill(child, SIGKILL);
  while (read_reply()) {
  }
  // The installer left behind goes on, and ends at its next line on the closed pipe.
  WingetSim::open_gate(hold_);
  std::fclose(replies);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  FakeShell shell;
  HostApp restarted(shell);
  const Status started = start(restarted);
  ASSERT_TRUE(started.ok()) << started.error();
  const Snapshot& queue = restarted.state().queue;
  ASSERT_EQ(queue.jobs.size(), history_jobs + 1u);
  const Snapshot history = finished_history();
  for (int i = 0; i < history_jobs; ++i) ASSERT_EQ(queue.jobs[i], history.jobs[i]) << i;

  const Job& interrupted = queue.jobs.back();
  const Job& last_shown = shown.jobs.back();
  EXPECT_EQ(output_lines(shown), shown_lines);
  EXPECT_EQ(interrupted.id, last_shown.id);
  EXPECT_EQ(interrupted.status, job_status::needs_attention);
  EXPECT_EQ(interrupted.message, interrupted_job_message);
  ASSERT_LE(interrupted.logs.size(), last_shown.logs.size());
  EXPECT_TRUE(std::equal(interrupted.logs.begin(), interrupted.logs.end(), last_shown.logs.begin()))
      << "the stored log is not the beginning of the shown one";
  // Every status the page saw was stored first.
  EXPECT_THAT(interrupted.logs, ::testing::Contains(std::string(texts::installer_running)));
  EXPECT_FALSE(queue.active);
}

}  // namespace
}  // namespace vantora
