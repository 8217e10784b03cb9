#pragma once
// Queue admission and the body of start_operation: a request is checked, planned against a fresh
// inventory and the last known updates, and admitted into the queue under the queue lock, after which one
// runner thread carries it out.
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "core/plan.hpp"
#include "core/records.hpp"
#include "core/runner.hpp"

namespace vantora {

// Starts the runner for an admitted plan (a thread in the program; tests may run it their own way).
using RunnerLaunch = std::function<void(AppHandle& app, std::vector<QueuedJob> jobs)>;

// Launches run_operation_queue on its own thread with the given services.
RunnerLaunch thread_launch(RunnerServices services);

// Under the queue lock: refuses a second running plan and an empty plan, appends one "queued" job per
// step with ids no job in the queue holds, marks the queue active and saves; a failed save puts the
// queue back as it was and starts nothing. Then the runner is launched with the admitted jobs.
Status enqueue_plan(AppHandle& app, AppState& state, const std::vector<PlannedJob>& plan);
Status enqueue_plan(AppHandle& app, AppState& state, const std::vector<PlannedJob>& plan,
                    const RunnerLaunch& launch);

// The job id of a plan step: admission time, a hyphen and the step's position.
std::string plan_job_id(std::uint64_t created_at, std::size_t position);

// What start_operation needs of the outside world.
struct OperationServices {
  std::function<bool()> is_windows_11;
  std::function<Result<std::vector<Detection>>()> scan;  // a fresh inventory
  UserOnlyProbe user_only_probe;                          // true only when confirmed
  RunnerLaunch launch;
};

// Services over the registry, the real inventory scan, WinGet's scope probes and a runner thread.
OperationServices default_operation_services(AppHandle& app);

// The body of start_operation: replies success once the plan is admitted, or one error text. Blocking
// (it runs an inventory scan and possibly a scope probe); the command layer runs it off the event loop.
Status start_operation(AppHandle& app, const StartOperationRequest& request);
Status start_operation(AppHandle& app, const StartOperationRequest& request, const OperationServices& services);

}  // namespace vantora
