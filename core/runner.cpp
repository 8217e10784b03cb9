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

// One job on its way through the steps of a plan run. Each step reads what earlier steps wrote here; the
// step that ends the job sets `ended` and leaves the failure path's text in `failure` when it has one.
struct JobRun {
  explicit JobRun(const QueuedJob& queued) : job(queued) {}

  const QueuedJob& job;
  Detection detection;                             // the tool in the precheck's inventory
  std::optional<InstallerProcess> installer;       // the started installer, until its streams are handed on
  std::shared_ptr<LineSaver> saver;                // stores the installer's lines while it runs
  std::shared_ptr<ReaderSlot> out_reader;
  std::shared_ptr<ReaderSlot> err_reader;
  std::int32_t exit_code = 0;
  bool reader_error = false;  // a reader failed or was left behind: the log may be incomplete
  bool verified = false;

  bool ended = false;
  std::optional<std::string> failure;
};

class PlanRun {
 public:
  PlanRun(AppHandle& app, const RunnerServices& services) : app_(app), state_(app.state()), services_(services) {}

  // Takes one job through the steps until one ends it, then through the failure path if that step asks.
  void run(const QueuedJob& job);

  void finish();

 private:
  using Step = void (PlanRun::*)(JobRun&);

  // The steps, in the order `run` takes them. A status a step writes is stored before the next step runs;
  // a failed save ends the job on the failure path.
  //
  // Reads: the queue's cancel flag, the job this one depends on.
  // Ends: cancelled, or needs_attention for a dependency that did not succeed, was not skipped or asks
  // for a restart. The job never started, so a failed save of that end leaves the rest of the plan alone.
  void pass_gate(JobRun& run);
  // Writes: the status prechecking, then `run.detection` from a fresh inventory.
  // Ends: skipped or needs_attention by the precheck rules; the failure path for a failed or
  // inconclusive inventory.
  void precheck(JobRun& run);
  // Reads: the queue's cancel flag. Ends: cancelled, before any installer starts.
  void stop_if_cancelled(JobRun& run);
  // Upgrades only. Reads: `run.detection`, the known updates. Ends: needs_attention when the installed
  // version is not the one the update was found for.
  void recheck_upgrade(JobRun& run);
  // Writes: the status installing, then `run.installer`. Ends: the failure path when WinGet's arguments cannot be
  // built or the installer does not start.
  void start_installer(JobRun& run);
  // Reads: `run.installer`'s streams. Writes: `run.saver` and one reader per stream, running on their own.
  void capture_output(JobRun& run);
  // Reads: `run.installer`. Writes: `run.exit_code`. Ends: the failure path for a failed wait, leaving
  // the readers to go on alone until their pipes end.
  void wait_for_installer(JobRun& run);
  // Reads: the readers and `run.saver`. Writes: `run.reader_error`, and stops the saver once no reader is
  // left behind.
  void collect_output(JobRun& run);
  // Reads: `run.exit_code`. Writes: the job's exit code and restart flag. Ends: failed for an installer
  // that did not report success.
  void store_exit_code(JobRun& run);
  // Reads: `run.reader_error`. Writes: the status verifying, then `run.verified` from a fresh inventory.
  void verify(JobRun& run);
  // Reads: `run.verified`. Ends: succeeded, or needs_attention for a result the inventory does not show.
  void conclude(JobRun& run);

  Status set(const QueuedJob& job, std::string_view status, std::string_view message) {
    return update_job_status(state_, job.jobId, status, std::string(message));
  }
  // Whether a change made on the way was stored; if not, the job ends on the failure path.
  static bool stored(JobRun& run, const Status& saved) {
    if (saved) return true;
    fail_with(run, saved.error());
    return false;
  }
  // Ends the job with its final status; a failed save sends it on to the failure path.
  void end(JobRun& run, std::string_view status, std::string_view message) {
    run.ended = true;
    (void)stored(run, set(run.job, status, message));
  }
  static void fail_with(JobRun& run, std::string error) {
    run.ended = true;
    run.failure = std::move(error);
  }
  // The failure path: the job needs attention and the rest of the plan is cancelled.
  void fail(const QueuedJob& job, std::string_view error) {
    (void)set(job, job_status::needs_attention, sanitize_log_line(error));
    std::lock_guard lock(state_.queue_mutex);
    state_.queue.cancelRequested = true;
  }

  bool cancel_requested();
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

void PlanRun::run(const QueuedJob& job) {
  JobRun run(job);
  for (Step step : {&PlanRun::pass_gate, &PlanRun::precheck, &PlanRun::stop_if_cancelled, &PlanRun::recheck_upgrade,
                    &PlanRun::start_installer, &PlanRun::capture_output, &PlanRun::wait_for_installer,
                    &PlanRun::collect_output, &PlanRun::store_exit_code, &PlanRun::verify, &PlanRun::conclude}) {
    (this->*step)(run);
    if (run.ended) break;
  }
  if (run.failure) fail(job, *run.failure);
}

bool PlanRun::cancel_requested() {
  std::lock_guard lock(state_.queue_mutex);
  return state_.queue.cancelRequested;
}

void PlanRun::pass_gate(JobRun& run) {
  bool cancel_pending = false;
  bool dependency_met = true;
  {
    std::lock_guard lock(state_.queue_mutex);
    cancel_pending = state_.queue.cancelRequested;
    if (run.job.dependsOn) {
      const Job* before = find_job(state_.queue, *run.job.dependsOn);
      dependency_met = before != nullptr &&
                       (before->status == job_status::succeeded || before->status == job_status::skipped) &&
                       !before->rebootRequired;
    }
  }
  if (cancel_pending) {
    run.ended = true;
    (void)set(run.job, job_status::cancelled, texts::cancelled_before_start);
  } else if (!dependency_met) {
    run.ended = true;
    (void)set(run.job, job_status::needs_attention, texts::dependency_not_met);
  }
}

void PlanRun::precheck(JobRun& run) {
  if (!stored(run, set(run.job, job_status::prechecking, texts::prechecking))) return;
  Result<std::vector<Detection>> inventory = services_.scan();
  if (!inventory) return fail_with(run, inventory.error());
  const Detection* detection = first_detection(*inventory, run.job.tool.id);
  if (detection == nullptr || !is_conclusive(*detection)) {
    return fail_with(run, std::string(texts::precheck_unverifiable));
  }
  run.detection = *detection;

  const PrecheckOutcome outcome = precheck_job(run.detection, run.job.tool, run.job.action, run.job.targetVersion);
  if (!outcome.proceed) end(run, outcome.status, outcome.message);
}

void PlanRun::stop_if_cancelled(JobRun& run) {
  if (cancel_requested()) end(run, job_status::cancelled, texts::cancelled_before_installer);
}

void PlanRun::recheck_upgrade(JobRun& run) {
  if (run.job.action != JobAction::upgrade) return;
  const Installation* installation = job_installation(run.detection, run.job.tool.packageId);
  const std::optional<std::string> installed = installation ? installation->version : std::nullopt;
  // The status is stored while the known updates are still held (update status before queue); the failure
  // path, if the save fails, runs once they are released.
  BackgroundState& background = *state_.background_state;
  std::lock_guard updates_lock(background.update_status_mutex);
  const UpdateRecord* record = nullptr;
  for (const UpdateRecord& candidate : background.update_status.updates) {
    if (candidate.toolId == run.job.tool.id) {
      record = &candidate;
      break;
    }
  }
  const bool mismatch = record ? installed != record->currentVersion : installed.has_value();
  if (mismatch) end(run, job_status::needs_attention, texts::installed_version_changed);
}

void PlanRun::start_installer(JobRun& run) {
  const QueuedJob& job = run.job;
  if (!stored(run, set(job, job_status::installing, installing_message(job.action, job.scope)))) return;
  Result<std::vector<std::string>> args =
      winget_operation_args(job.tool.packageId, job.action, job.targetVersion, job.scope);
  if (!args) return fail_with(run, args.error());
  Result<InstallerProcess> installer = services_.start_installer(*args);
  if (!installer) return fail_with(run, installer_start_error(installer.error()));
  run.installer = std::move(*installer);
}

void PlanRun::capture_output(JobRun& run) {
  run.saver = std::make_shared<LineSaver>(state_, 2);
  start_line_saver(run.saver);
  run.out_reader = start_reader(run.job.jobId, std::move(run.installer->out), run.saver);
  run.err_reader = start_reader(run.job.jobId, std::move(run.installer->err), run.saver);
}

void PlanRun::wait_for_installer(JobRun& run) {
  Result<std::int32_t> exit_code = run.installer->wait();
  if (!exit_code) return fail_with(run, exit_code.error());
  run.exit_code = *exit_code;
}

void PlanRun::collect_output(JobRun& run) {
  const auto limit = std::chrono::steady_clock::now() + reader_limit_factor * services_.reader_grace;
  const ReaderEnd out_end = await_reader(*run.out_reader, limit);
  const ReaderEnd err_end = await_reader(*run.err_reader, limit);
  // With both readers done, the status changes that follow store their lines; a reader left behind keeps
  // the saver until it ends.
  if (out_end != ReaderEnd::late && err_end != ReaderEnd::late) run.saver->stop();
  run.reader_error = out_end != ReaderEnd::clean || err_end != ReaderEnd::clean;
}

void PlanRun::store_exit_code(JobRun& run) {
  const auto code = static_cast<std::uint32_t>(run.exit_code);
  const bool success = is_success_code(code);
  if (!stored(run, record_exit_code(state_, run.job.jobId, run.exit_code, success && is_reboot_code(code)))) return;
  if (!success) end(run, job_status::failed, texts::installer_failed);
}

void PlanRun::verify(JobRun& run) {
  if (!stored(run, set(run.job, job_status::verifying, texts::verifying))) return;
  const Result<std::vector<Detection>> inventory = services_.scan();
  run.verified = verify_job_against_inventory(inventory, run.job.tool, run.job.action, run.job.targetVersion) &&
                 !run.reader_error;
}

void PlanRun::conclude(JobRun& run) {
  if (run.verified) {
    end(run, job_status::succeeded, success_message(run.job.action));
  } else {
    end(run, job_status::needs_attention, texts::not_verified);
  }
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
