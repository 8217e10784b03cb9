#pragma once
// The background update scheduler: one thread that runs the update check every `intervalHours` while
// `autoCheck` is on, once more for every pending request, and never while an operation of the queue runs.
//
// Locks: one at a time, none while the check runs. `check_requested_mutex` is the mutex of `wake`; a request
// or a settings change (the change counter) moves under it, so neither is lost between the decision to
// wait and the wait itself, and a spurious wake-up starts no extra check.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/app_state.hpp"

namespace vantora {

struct SchedulerTiming {
  std::chrono::milliseconds start_delay{2'000};
  std::chrono::milliseconds busy_wait{60'000};  // while an operation runs
  std::chrono::milliseconds hour{3'600'000};    // one unit of `intervalHours`
};

// How the scheduler passes time. Tests replace both so no real interval ever elapses.
struct SchedulerClock {
  // The one sleep before the first cycle.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Waits on `wake` with `lock` held on entry and on return, until `woken()` is true or `limit` has passed.
  std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                     std::chrono::milliseconds limit, const std::function<bool()>& woken)>
      wait;
};

// The steady clock of the system.
SchedulerClock system_scheduler_clock();

enum class SchedulerWait { busy, none, interval };

// What one cycle does, from `autoCheck`, the request taken from the flag and the queue's `active`.
struct CycleDecision {
  bool run_check = false;
  bool keep_request = false;  // put the request back: it is served in a later cycle
  bool operator==(const CycleDecision&) const = default;
};
CycleDecision decide_cycle(bool auto_check, bool requested, bool busy);

struct SchedulerHooks {
  // The update check; its result is the check's own business (it records it in the status).
  std::function<void()> run_check;
  SchedulerClock clock;
  SchedulerTiming timing;
  // Tests end the loop with it (set it, then notify `wake` under its mutex). The program never does.
  const std::atomic<bool>* stop = nullptr;
};

// The thread body: start delay, then cycles until `*hooks.stop` (never, in the program).
void run_scheduler_loop(AppState& state, const SchedulerHooks& hooks);

// The program's thread body: the real check and clock. Never returns.
[[noreturn]] void run_background_scheduler(AppHandle& app);

// Starts the scheduler thread, detached; the process ends if no thread can be started.
void start_background_scheduler(AppHandle& app);

// Asks for one check as soon as no operation runs: sets the flag and wakes the scheduler.
void request_background_check(AppState& state);

}  // namespace vantora
