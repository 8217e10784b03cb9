#include "core/runner.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/inventory.hpp"
#include "core/queue_saves.hpp"
#include "core/queue_texts.hpp"
#include "core/winget.hpp"
#include "platform/process.hpp"

namespace vantora {
namespace {

bool is_success_code(std::uint32_t code) {
  return code == 0 || code == exit_code_reboot_required || code == exit_code_restart_to_finish;
}

// A reader that keeps reading after the installer ended is waited for at most this many grace periods.
constexpr int reader_limit_factor = 20;

bool is_reboot_code(std::uint32_t code) {
  return code == exit_code_reboot_required || code == exit_code_restart_to_finish;
}

const Detection* first_detection(const std::vector<Detection>& inventory, const std::string& tool_id) {
  for (const Detection& detection : inventory) {
    if (detection.toolId == tool_id) return &detection;
  }
  return nullptr;
}

// The first installation through exactly the job's package.
const Installation* job_installation(const Detection& detection, const std::string& package_id) {
  for (const Installation& installation : detection.installations) {
    if (installation.packageId && *installation.packageId == package_id) return &installation;
  }
  return nullptr;
}

std::string_view success_message(JobAction action) {
  switch (action) {
    case JobAction::install:
      return texts::install_verified;
    case JobAction::upgrade:
      return texts::upgrade_verified;
    case JobAction::uninstall:
      return texts::uninstall_verified;
  }
  return texts::install_verified;
}

std::string_view installing_message(JobAction action, const std::optional<std::string>& scope) {
  if (action == JobAction::install && scope == "machine") return texts::installing_machine;
  if (action == JobAction::uninstall && scope == "user") return texts::removing_user_copy;
  return texts::installer_running;
}

Job* find_job(Snapshot& snapshot, std::string_view job_id) {
  for (Job& job : snapshot.jobs) {
    if (job.id == job_id) return &job;
  }
  return nullptr;
}

PrecheckOutcome stop(std::string_view status, std::string_view message) { return {false, status, message}; }

// A reader that fails outside its stream may have left the queue half-updated under its lock: nothing may
// run on from such a state. The process ends here, and the next start finds the job interrupted.
[[noreturn]] void end_process_from_reader(const std::string& job_id, const char* what) {
  std::fprintf(stderr, "vantora: installer log reader of job %s failed: %s\n", job_id.c_str(), what);
  std::fflush(stderr);
  std::abort();
}
PrecheckOutcome proceed() { return {true, {}, {}}; }

// What one log-reader thread hands back to the runner.
struct ReaderSlot {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  std::optional<std::string> error;
  std::uint64_t lines_read = 0;  // progress, so a reader still working through buffered output is not cut off
};

// Counts the lines a reader takes from its stream.
class CountingSource final : public LineSource {
 public:
  CountingSource(std::unique_ptr<LineSource> inner, std::shared_ptr<ReaderSlot> slot)
      : inner_(std::move(inner)), slot_(std::move(slot)) {}
  Result<std::optional<std::string>> next_line() override {
    Result<std::optional<std::string>> line = inner_->next_line();
    {
      std::lock_guard lock(slot_->mutex);
      ++slot_->lines_read;
    }
    slot_->changed.notify_all();
    return line;
  }

 private:
  std::unique_ptr<LineSource> inner_;
  std::shared_ptr<ReaderSlot> slot_;
};

// A line source over one pipe of a started child.
class PipeLineSource final : public LineSource {
 public:
  explicit PipeLineSource(PipeReader pipe) : pipe_(std::move(pipe)), lines_(pipe_) {}
  Result<std::optional<std::string>> next_line() override { return lines_.read_line(); }

 private:
  PipeReader pipe_;
  LineReader lines_;
};

class PlanRun {
 public:
  PlanRun(AppHandle& app, const RunnerServices& services) : app_(app), state_(app.state()), services_(services) {}

  void run(const QueuedJob& job) {
    if (!pass_gate(job)) return;
    run_checked(job);
  }

  void finish();

 private:
  Status set(const QueuedJob& job, std::string_view status, std::string_view message) {
    return update_job_status(state_, job.jobId, status, std::string(message));
  }

  // A per-job failure: the job needs attention and the rest of the plan is cancelled.
  void fail(const QueuedJob& job, std::string_view error) {
    (void)set(job, job_status::needs_attention, sanitize_log_line(error));
    std::lock_guard lock(state_.queue_mutex);
    state_.queue.cancelRequested = true;
  }

  bool pass_gate(const QueuedJob& job);
  void run_checked(const QueuedJob& job);
  std::shared_ptr<ReaderSlot> start_reader(const std::string& job_id, std::unique_ptr<LineSource> source,
                                          std::shared_ptr<LineSaver> saver);
  void start_line_saver(std::shared_ptr<LineSaver> saver);
  // Waits for a reader that has ended, or has read nothing for the grace period (a process the installer
  // left behind may hold its pipe open for ever), or has run past the overall limit.
  enum class ReaderEnd { clean, error, late };
  ReaderEnd await_reader(ReaderSlot& slot, std::chrono::steady_clock::time_point limit);

  AppHandle& app_;
  AppState& state_;
  const RunnerServices& services_;
};

bool PlanRun::pass_gate(const QueuedJob& job) {
  bool cancel_requested = false;
  bool dependency_met = true;
  {
    std::lock_guard lock(state_.queue_mutex);
    cancel_requested = state_.queue.cancelRequested;
    if (job.dependsOn) {
      const Job* before = find_job(state_.queue, *job.dependsOn);
      dependency_met = before != nullptr &&
                       (before->status == job_status::succeeded || before->status == job_status::skipped) &&
                       !before->rebootRequired;
    }
  }
  if (cancel_requested) {
    (void)set(job, job_status::cancelled, texts::cancelled_before_start);
    return false;
  }
  if (!dependency_met) {
    (void)set(job, job_status::needs_attention, texts::dependency_not_met);
    return false;
  }
  return true;
}

void PlanRun::run_checked(const QueuedJob& job) {
  if (Status s = set(job, job_status::prechecking, texts::prechecking); !s) return fail(job, s.error());

  Result<std::vector<Detection>> precheck_scan = services_.scan();
  if (!precheck_scan) return fail(job, precheck_scan.error());
  const Detection* detection = first_detection(*precheck_scan, job.tool.id);
  if (detection == nullptr || !is_conclusive(*detection)) return fail(job, texts::precheck_unverifiable);

  const PrecheckOutcome outcome = precheck_job(*detection, job.tool, job.action, job.targetVersion);
  if (!outcome.proceed) {
    if (Status s = set(job, outcome.status, outcome.message); !s) fail(job, s.error());
    return;
  }

  bool cancel_requested = false;
  {
    std::lock_guard lock(state_.queue_mutex);
    cancel_requested = state_.queue.cancelRequested;
  }
  if (cancel_requested) {
    if (Status s = set(job, job_status::cancelled, texts::cancelled_before_installer); !s) fail(job, s.error());
    return;
  }

  if (job.action == JobAction::upgrade) {
    const Installation* installation = job_installation(*detection, job.tool.packageId);
    std::optional<std::string> mismatch_error;
    bool mismatch = false;
    {
      // The status is recorded while the known updates are still held (known_updates before queue).
      std::lock_guard updates_lock(state_.known_updates_mutex);
      const UpdateRecord* record = nullptr;
      for (const UpdateRecord& candidate : state_.known_updates) {
        if (candidate.toolId == job.tool.id) {
          record = &candidate;
          break;
        }
      }
      const std::optional<std::string> installed = installation ? installation->version : std::nullopt;
      mismatch = record ? installed != record->currentVersion : installed.has_value();
      if (mismatch) {
        if (Status s = set(job, job_status::needs_attention, texts::installed_version_changed); !s) {
          mismatch_error = s.error();
        }
      }
    }
    if (mismatch_error) fail(job, *mismatch_error);
    if (mismatch) return;
  }

  if (Status s = set(job, job_status::installing, installing_message(job.action, job.scope)); !s) {
    return fail(job, s.error());
  }

  Result<std::vector<std::string>> args =
      winget_operation_args(job.tool.packageId, job.action, job.targetVersion, job.scope);
  if (!args) return fail(job, args.error());
  Result<InstallerProcess> installer = services_.start_installer(*args);
  if (!installer) return fail(job, installer_start_error(installer.error()));

  auto saver = std::make_shared<LineSaver>(state_, 2);
  start_line_saver(saver);
  std::shared_ptr<ReaderSlot> out_reader = start_reader(job.jobId, std::move(installer->out), saver);
  std::shared_ptr<ReaderSlot> err_reader = start_reader(job.jobId, std::move(installer->err), saver);

  Result<std::int32_t> exit_code = installer->wait();
  // After a failed wait the readers go on alone until their pipes end.
  if (!exit_code) return fail(job, exit_code.error());

  const auto limit = std::chrono::steady_clock::now() + reader_limit_factor * services_.reader_grace;
  const ReaderEnd out_end = await_reader(*out_reader, limit);
  const ReaderEnd err_end = await_reader(*err_reader, limit);
  // With both readers done, the status changes below store their lines; a reader left behind keeps the
  // saver until it ends.
  if (out_end != ReaderEnd::late && err_end != ReaderEnd::late) saver->stop();
  const bool reader_error = out_end != ReaderEnd::clean || err_end != ReaderEnd::clean;

  const auto code = static_cast<std::uint32_t>(*exit_code);
  const bool success = is_success_code(code);
  if (Status s = record_exit_code(state_, job.jobId, *exit_code, success && is_reboot_code(code)); !s) {
    return fail(job, s.error());
  }
  if (!success) {
    if (Status s = set(job, job_status::failed, texts::installer_failed); !s) fail(job, s.error());
    return;
  }

  if (Status s = set(job, job_status::verifying, texts::verifying); !s) return fail(job, s.error());
  const Result<std::vector<Detection>> verify_scan = services_.scan();
  const bool verified =
      verify_job_against_inventory(verify_scan, job.tool, job.action, job.targetVersion) && !reader_error;
  Status final_status = verified ? set(job, job_status::succeeded, success_message(job.action))
                                 : set(job, job_status::needs_attention, texts::not_verified);
  if (!final_status) fail(job, final_status.error());
}

std::shared_ptr<ReaderSlot> PlanRun::start_reader(const std::string& job_id, std::unique_ptr<LineSource> source,
                                                  std::shared_ptr<LineSaver> saver) {
  auto slot = std::make_shared<ReaderSlot>();
  if (!source) {
    saver->reader_ended();
    slot->finished = true;
    return slot;
  }
  std::shared_ptr<WorkerCount> workers = services_.workers;
  workers->add();
  AppHandle& app = app_;
  try {
    auto counted = std::make_shared<CountingSource>(std::move(source), slot);
    std::thread([&app, job_id, slot, workers, saver, source = std::move(counted)] {
      std::optional<std::string> error;
      try {
        Status result = pump_installer_log(app, job_id, *source, *saver, process_environment());
        if (!result) error = result.error();
      } catch (const std::exception& failure) {
        end_process_from_reader(job_id, failure.what());
      } catch (...) {
        end_process_from_reader(job_id, "unknown failure");
      }
      {
        std::lock_guard lock(slot->mutex);
        slot->finished = true;
        slot->error = std::move(error);
      }
      slot->changed.notify_all();
      workers->done();
    }).detach();
  } catch (const std::system_error&) {
    // The installer already runs and is never killed; without a reader its stream is closed and the
    // job's log cannot be complete.
    saver->reader_ended();
    workers->done();
    std::lock_guard lock(slot->mutex);
    slot->finished = true;
    slot->error = "reader thread not started";
  }
  return slot;
}

void PlanRun::start_line_saver(std::shared_ptr<LineSaver> saver) {
  std::shared_ptr<WorkerCount> workers = services_.workers;
  workers->add();
  try {
    std::thread([saver, workers] {
      saver->run();
      workers->done();
    }).detach();
  } catch (const std::system_error&) {
    // Without it the lines are stored with the job's next status change.
    workers->done();
  }
}

PlanRun::ReaderEnd PlanRun::await_reader(ReaderSlot& slot, std::chrono::steady_clock::time_point limit) {
  std::unique_lock lock(slot.mutex);
  for (;;) {
    if (slot.finished) break;
    const std::uint64_t seen = slot.lines_read;
    const auto quiet_until = std::min(limit, std::chrono::steady_clock::now() + services_.reader_grace);
    const bool moved = slot.changed.wait_until(lock, quiet_until, [&] { return slot.finished || slot.lines_read != seen; });
    if (!moved || (!slot.finished && std::chrono::steady_clock::now() >= limit)) return ReaderEnd::late;
  }
  return slot.error ? ReaderEnd::error : ReaderEnd::clean;
}

void PlanRun::finish() {
  bool exit_requested = false;
  const Status saved = change_and_store(state_, [&]() -> Status {
    state_.queue.active = false;
    state_.queue.cancelRequested = false;
    // Read in the same hold that ends the plan, so a flag meant for the next plan is never taken here.
    std::lock_guard exit_lock(state_.exit_after_current_mutex);
    exit_requested = state_.exit_after_current;
    return {};
  });
  if (!saved) {
    app_.emit("storage-error",
              nlohmann::json(sanitize_log_line(saved.error())).dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace));
  }
  if (exit_requested) app_.exit_app(0);
}

}  // namespace

void WorkerCount::add() {
  std::lock_guard lock(mutex_);
  ++live_;
}

void WorkerCount::done() {
  std::lock_guard lock(mutex_);
  --live_;
  if (live_ == 0) idle_.notify_all();
}

void WorkerCount::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return live_ == 0; });
}

RunnerServices default_runner_services(AppHandle& app) {
  RunnerServices services;
  services.scan = [&app] { return scan_inventory(app.state()); };
  services.start_installer = [](const std::vector<std::string>& args) -> Result<InstallerProcess> {
    ChildCommand command = winget_command();
    command.args = args;
    Result<PipedChild> child = spawn_piped(command);
    if (!child) return Error{child.error()};
    auto shared_child = std::make_shared<PipedChild>(std::move(*child));
    InstallerProcess process;
    process.out = std::make_unique<PipeLineSource>(std::move(shared_child->out()));
    process.err = std::make_unique<PipeLineSource>(std::move(shared_child->err()));
    process.wait = [shared_child] { return shared_child->wait(); };
    return process;
  };
  return services;
}

void launch_runner(AppHandle& app, std::vector<QueuedJob> jobs, RunnerServices services) {
  std::shared_ptr<WorkerCount> workers = services.workers;
  workers->add();
  try {
    std::thread([&app, jobs = std::move(jobs), services = std::move(services)] {
      run_operation_queue(app, jobs, services);
      services.workers->done();
    }).detach();
  } catch (const std::system_error&) {
    // The plan is saved as admitted; the next start-up repairs it.
    std::abort();
  }
}

void run_operation_queue(AppHandle& app, const std::vector<QueuedJob>& jobs, const RunnerServices& services) {
  PlanRun plan(app, services);
  for (const QueuedJob& job : jobs) plan.run(job);
  plan.finish();
}

Status update_job_status(AppState& state, std::string_view job_id, std::string_view status, std::string message) {
  return change_and_store(state, [&]() -> Status {
    Job* job = change_job(state, job_id);
    if (job == nullptr) return Error{std::string(texts::job_not_found)};
    job->status = std::string(status);
    job->message = message;
    job->logs.push_back(std::move(message));
    return {};
  });
}

Status record_exit_code(AppState& state, std::string_view job_id, std::int32_t exit_code, bool reboot_required) {
  return change_and_store(state, [&]() -> Status {
    Job* job = change_job(state, job_id);
    if (job == nullptr) return Error{std::string(texts::job_not_found)};
    job->exitCode = exit_code;
    job->rebootRequired = reboot_required;
    return {};
  });
}

std::string installer_start_error(std::string_view description) {
  return std::string(texts::installer_start_failed_prefix) + std::string(description);
}

bool is_conclusive(const Detection& detection) {
  return detection.status != detection_status::unknown && !detection.issue.has_value();
}

PrecheckOutcome precheck_job(const Detection& detection, const Tool& tool, JobAction action,
                             const std::optional<std::string>& target_version) {
  const Installation* installation = job_installation(detection, tool.packageId);
  switch (action) {
    case JobAction::install:
      if (!target_version) {
        if (detection.status == detection_status::installed) {
          return stop(job_status::skipped, texts::already_installed);
        }
        return proceed();
      }
      if (installation == nullptr) {
        if (tool.id == "node" && !detection.installations.empty()) {
          return stop(job_status::needs_attention, texts::pinned_version_changed);
        }
        return proceed();
      }
      if (installation->version == target_version) return stop(job_status::skipped, texts::pinned_version_present);
      return stop(job_status::needs_attention, texts::pinned_version_changed);
    case JobAction::upgrade:
      if (installation == nullptr) return stop(job_status::needs_attention, texts::upgrade_unverifiable);
      if (installation->version == target_version) return stop(job_status::skipped, texts::upgrade_target_present);
      return proceed();
    case JobAction::uninstall:
      if (installation == nullptr) return stop(job_status::skipped, texts::uninstall_not_found);
      if (target_version && installation->version != target_version) {
        return stop(job_status::needs_attention, texts::uninstall_version_changed);
      }
      return proceed();
  }
  return proceed();
}

bool verify_job_against_inventory(const Result<std::vector<Detection>>& scan, const Tool& tool, JobAction action,
                                  const std::optional<std::string>& target_version) {
  if (!scan) return false;
  const auto matches = [&](const Installation& installation, bool version_required) {
    if (!installation.packageId || *installation.packageId != tool.packageId) return false;
    if (version_required) return installation.version == target_version;
    return !target_version || installation.version == target_version;
  };
  for (const Detection& detection : *scan) {
    if (detection.toolId != tool.id || !is_conclusive(detection)) continue;
    bool found = false;
    for (const Installation& installation : detection.installations) {
      if (matches(installation, action == JobAction::upgrade)) {
        found = true;
        break;
      }
    }
    if (action == JobAction::uninstall ? !found : found) return true;
  }
  return false;
}

}  // namespace vantora
