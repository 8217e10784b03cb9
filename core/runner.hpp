#pragma once
// The operation runner: one thread per admitted plan takes its jobs in order through the gate, the
// precheck against a fresh inventory, the installer run with its output captured, and verification
// against another inventory. Every change of a status, exit code or flag is stored before the runner goes
// on (core/queue_saves.hpp).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "core/log_capture.hpp"
#include "core/plan.hpp"
#include "core/records.hpp"

namespace vantora {

// WinGet's success codes for an installer run; the last two also ask for a restart.
inline constexpr std::uint32_t exit_code_reboot_required = 3010;
inline constexpr std::uint32_t exit_code_restart_to_finish = 0x8A150109;

// A started installer: its two output streams and a way to wait for its end.
struct InstallerProcess {
  std::unique_ptr<LineSource> out;
  std::unique_ptr<LineSource> err;
  std::function<Result<std::int32_t>()> wait;  // the exit code, or the system's description of a failed wait
};

// Counts the runner and log-reader threads still alive, so that a caller who owns the application state
// (a test) can wait until none of them touches it any more.
class WorkerCount {
 public:
  void add();
  void done();
  void wait_idle();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int live_ = 0;
};

// What the runner needs of the outside world.
struct RunnerServices {
  std::function<Result<std::vector<Detection>>()> scan;  // a fresh inventory (takes the WinGet lock)
  std::function<Result<InstallerProcess>(const std::vector<std::string>& args)> start_installer;
  // How long the runner waits for the log readers once the installer has ended: a process the installer
  // left behind may hold a pipe open for ever, and that must not freeze the queue.
  std::chrono::milliseconds reader_grace{5000};
  std::shared_ptr<WorkerCount> workers = std::make_shared<WorkerCount>();
};

// Services over the real inventory scan and WinGet.
RunnerServices default_runner_services(AppHandle& app);

// Starts the runner thread for an admitted plan. `services.workers` counts it (and its readers) from
// before the thread starts until each has ended.
void launch_runner(AppHandle& app, std::vector<QueuedJob> jobs, RunnerServices services);

// The runner thread's body.
void run_operation_queue(AppHandle& app, const std::vector<QueuedJob>& jobs, const RunnerServices& services);

// Sets a job's status and message and appends the message to its log, then stores the queue; the page sees
// the change once it is stored.
Status update_job_status(AppState& state, std::string_view job_id, std::string_view status, std::string message);
// Sets a job's exit code and reboot flag, then stores the queue.
Status record_exit_code(AppState& state, std::string_view job_id, std::int32_t exit_code, bool reboot_required);

std::string installer_start_error(std::string_view description);

// What the precheck decided for a job whose inventory entry was conclusive.
struct PrecheckOutcome {
  bool proceed = false;
  std::string_view status;  // when not proceeding: skipped or needs_attention
  std::string_view message;
};

// The precheck rules for one job against the tool's entry of a fresh inventory.
PrecheckOutcome precheck_job(const Detection& detection, const Tool& tool, JobAction action,
                             const std::optional<std::string>& target_version);

// Whether an inventory entry can be relied on: a scan whose WinGet step failed proves nothing, whatever
// status it reports.
bool is_conclusive(const Detection& detection);

// Whether the fresh inventory shows the job's intended result. An entry of a failed WinGet step proves
// nothing, so it never verifies any action.
bool verify_job_against_inventory(const Result<std::vector<Detection>>& scan, const Tool& tool, JobAction action,
                                  const std::optional<std::string>& target_version);

}  // namespace vantora
