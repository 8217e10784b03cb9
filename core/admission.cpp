/*
 * Takes a request from its first checks to a running plan. The request is checked, the tools
 * resolved, the inventory scanned and a plan built, all before the plan is admitted. Admission
 * appends the jobs to the shared queue and stores them, and only then hands a matching list to the
 * launcher. The outside world is reached through service functions, so callers can supply their
 * own.
 */
#include "core/admission.hpp"

#include <mutex>
#include <utility>

#include "core/catalog.hpp"
#include "core/inventory.hpp"
#include "core/queue_saves.hpp"
#include "core/queue_texts.hpp"
#include "core/text.hpp"
#include "core/winget.hpp"

namespace vantora {
namespace {

// Callers pass the hyphen as part of the prefix, so a time matches only as a whole number and not
// as the start of a longer one.
bool id_prefix_taken(const Snapshot& snapshot, const std::string& prefix) {
  for (const Job& job : snapshot.jobs) {
    if (job.id.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// The plan's admission time. Two plans admitted in the same millisecond, or after the clock went back,
// would otherwise share job ids, and every later change would land on the older job.
std::uint64_t unique_admission_time(const Snapshot& snapshot) {
  // If the queue holds "1700000000000-0" and the clock reads 1700000000000, the plan gets
  // 1700000000001.
  std::uint64_t created_at = now_millis();
  while (id_prefix_taken(snapshot, std::to_string(created_at) + "-")) ++created_at;
  return created_at;
}

}  // namespace

std::string plan_job_id(std::uint64_t created_at, std::size_t position) {
  return std::to_string(created_at) + "-" + std::to_string(position);
}

RunnerLaunch thread_launch(RunnerServices services) {
  return [services = std::move(services)](AppHandle& app, std::vector<QueuedJob> jobs) {
    launch_runner(app, std::move(jobs), services);
  };
}

Status enqueue_plan(AppHandle& app, AppState& state, const std::vector<PlannedJob>& plan) {
  return enqueue_plan(app, state, plan, thread_launch(default_runner_services(app)));
}

Status enqueue_plan(AppHandle& app, AppState& state, const std::vector<PlannedJob>& plan,
                    const RunnerLaunch& launch) {
  std::vector<QueuedJob> queued;
  std::size_t kept_jobs = 0;
  bool kept_active = false;
  bool kept_cancel = false;
  // The row is written after the queue lock is released: a long history takes a while to write, and the
  // window's polls must not wait on the lock meanwhile (they are answered once the plan is stored). While
  // the write runs the queue is active, so no other plan and no clearing can come in between.
  const auto admit = [&]() -> Status {
    Snapshot& queue = state.queue;
    // Both refusals come before the first change, so a refused plan adds no job.
    if (queue.active) return Error{std::string(texts::queue_busy)};
    if (plan.empty()) return Error{std::string(texts::empty_plan)};

    const std::uint64_t created_at = unique_admission_time(queue);
    kept_jobs = queue.jobs.size();
    kept_active = queue.active;
    kept_cancel = queue.cancelRequested;

    for (std::size_t position = 0; position < plan.size(); ++position) {
      const PlannedJob& step = plan[position];
      std::optional<std::string> depends_on;
      // A dependency is given as a position in the plan and becomes a job id: with time
      // 1700000000000, a step that depends on step 0 points to "1700000000000-0". This works
      // because all jobs of a plan share one time.
      if (step.dependsOnStep) depends_on = plan_job_id(created_at, *step.dependsOnStep);
      Job job;
      job.id = plan_job_id(created_at, position);
      job.toolId = step.tool.id;
      job.status = std::string(job_status::queued);
      job.message = std::string(texts::job_waiting);
      job.createdAt = created_at;
      job.action = step.action;
      job.targetVersion = step.targetVersion;
      job.packageId = step.tool.packageId;
      job.dependsOn = depends_on;
      queue.jobs.push_back(std::move(job));
      // The id is built again because `job` has just been moved into the queue.
      queued.push_back(QueuedJob{plan_job_id(created_at, position), step.tool, step.targetVersion, depends_on,
                                 step.scope, step.action});
    }
    queue.active = true;
    // A cancel request left from an earlier plan must not carry over to this one.
    queue.cancelRequested = false;
    return {};
  };
  const auto take_back = [&] {
    Snapshot& queue = state.queue;
    // New jobs are only appended, so cutting back to the old length removes just them: with 3 jobs
    // kept and 2 added, 5 shrinks to 3.
    queue.jobs.resize(kept_jobs);
    queue.active = kept_active;
    queue.cancelRequested = kept_cancel;
  };
  // A failure returns here, before the launch, so no runner starts for a plan that was not stored.
  if (Status admitted = change_and_store_or_undo(state, admit, take_back); !admitted) return admitted;
  launch(app, std::move(queued));
  return {};
}

OperationServices default_operation_services(AppHandle& app) {
  OperationServices services;
  services.is_windows_11 = [] { return is_windows_11(); };
  // Holds the handle by reference, so `app` must outlive these services.
  services.scan = [&app] { return scan_tools_blocking(app); };
  services.user_only_probe = [](const std::string& package_id) {
    return probe_user_only_install(package_id) == ProbeAnswer::yes;
  };
  services.launch = thread_launch(default_runner_services(app));
  return services;
}

Status start_operation(AppHandle& app, const StartOperationRequest& request) {
  return start_operation(app, request, default_operation_services(app));
}

Status start_operation(AppHandle& app, const StartOperationRequest& request, const OperationServices& services) {
  // The cheap checks come first; the scan, which can take long, runs only for a request that
  // passed them.
  if (!request.agreementsAccepted) return Error{std::string(texts::agreement_required)};
  if (!services.is_windows_11()) return Error{std::string(texts::windows_11_required)};
  Result<std::vector<Tool>> catalog = load_catalog();
  if (!catalog) return Error{catalog.error()};
  // More ids than the catalog has tools means at least one is repeated or unknown.
  if (request.toolIds.empty() || request.toolIds.size() > catalog->size()) {
    return Error{std::string(texts::invalid_selection)};
  }
  Result<std::vector<Tool>> tools = resolve_plan_tools(request.toolIds, *catalog);
  if (!tools) return Error{tools.error()};

  Result<std::vector<Detection>> inventory = services.scan();
  if (!inventory) return Error{inventory.error()};

  AppState& state = app.state();
  Result<std::vector<PlannedJob>> plan =
      build_plan(request, *tools, *inventory, copy_known_updates(state), services.user_only_probe);
  if (!plan) return Error{plan.error()};
  return enqueue_plan(app, state, *plan, services.launch);
}

}  // namespace vantora
