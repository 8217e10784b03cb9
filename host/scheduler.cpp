/*
 * Runs the update check in a loop on its own detached thread. Each cycle copies the settings, the
 * request flag and the queue's activity, decides from these copies whether to check, then waits
 * for the interval, a request or a settings change. Other threads reach the loop through
 * `request_background_check`, which sets a flag in the shared background state and signals `wake`.
 * That state must therefore exist before the thread starts or a request is made.
 */
#include "host/scheduler.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/updates.hpp"

namespace vantora {

SchedulerClock system_scheduler_clock() {
  SchedulerClock clock;
  clock.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
  // The result of `wait_for` is dropped: the loop reads all its inputs again after a wait, so it
  // need not know whether time ran out.
  clock.wait = [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::chrono::milliseconds limit,
                  const std::function<bool()>& woken) { wake.wait_for(lock, limit, woken); };
  return clock;
}

CycleDecision decide_cycle(bool auto_check, bool requested, bool busy) {
  CycleDecision decision;
  // With `busy` and `requested` both true, no check runs and the request is kept. With `busy` true
  // and only `auto_check` on, nothing is kept, but the next idle cycle checks anyway.
  decision.run_check = !busy && (auto_check || requested);
  decision.keep_request = busy && requested;
  return decision;
}

void run_scheduler_loop(AppState& state, const SchedulerHooks& hooks) {
  BackgroundState& background = *state.background_state;
  auto stopped = [&] { return hooks.stop != nullptr && hooks.stop->load(); };

  hooks.clock.sleep(hooks.timing.start_delay);
  while (!stopped()) {
    bool auto_check = false;
    {
      std::lock_guard lock(background.settings_mutex);
      auto_check = background.settings.autoCheck;
    }
    bool requested = false;
    {
      std::lock_guard lock(background.check_requested_mutex);
      requested = background.check_requested;
      // Cleared before the check runs, so a request made during the check sets the flag again and
      // gets a cycle of its own.
      background.check_requested = false;
    }
    bool busy = false;
    {
      std::lock_guard lock(state.queue_mutex);
      busy = state.queue.active;
    }
    const CycleDecision decision = decide_cycle(auto_check, requested, busy);
    if (decision.keep_request) {
      std::lock_guard lock(background.check_requested_mutex);
      background.check_requested = true;
    }
    if (decision.run_check) hooks.run_check();

    // The change counter is read before the interval: a save that lands after this read ends the wait
    // below, and one that landed before it is already in the interval read next.
    std::uint64_t seen_generation = 0;
    {
      std::lock_guard lock(background.check_requested_mutex);
      seen_generation = background.settings_generation;
    }
    std::uint64_t interval_hours = 0;
    {
      std::lock_guard lock(background.settings_mutex);
      interval_hours = background.settings.intervalHours;
    }
    // An `intervalHours` of 6 gives 6 × 3,600,000 = 21,600,000 ms with the default timing.
    const auto interval = hooks.timing.hour * static_cast<std::int64_t>(interval_hours);

    std::unique_lock lock(background.check_requested_mutex);
    if (busy) {
      // A request already pending waits for the operation to end; a new one (or a settings change)
      // starts a new cycle at once.
      const bool pending = background.check_requested;
      // Without the `pending` test, a request put back above would end this wait at once and the
      // loop would spin until the operation finished. The end of an operation does not itself
      // satisfy the condition, so it can go unnoticed for up to `busy_wait`.
      hooks.clock.wait(lock, background.wake, hooks.timing.busy_wait, [&] {
        return stopped() || background.settings_generation != seen_generation ||
               (!pending && background.check_requested);
      });
    } else if (!background.check_requested) {
      // Skipped when a request came in during the check, so the next cycle follows directly. With
      // `autoCheck` off the loop still wakes after each interval, but only a request makes it
      // check.
      hooks.clock.wait(lock, background.wake, interval, [&] {
        return stopped() || background.settings_generation != seen_generation || background.check_requested;
      });
    }
  }
}

void run_background_scheduler(AppHandle& app) {
  SchedulerHooks hooks;
  hooks.run_check = [&app] { (void)check_for_updates(app); };
  hooks.clock = system_scheduler_clock();
  run_scheduler_loop(app.state(), hooks);
  std::abort();  // the loop has no end without a stop flag
}

void start_background_scheduler(AppHandle& app) {
  try {
    // The detached thread keeps a reference to `app`, which must therefore live until the process
    // ends.
    std::thread([&app] { run_background_scheduler(app); }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

void request_background_check(AppState& state) {
  BackgroundState& background = *state.background_state;
  std::lock_guard lock(background.check_requested_mutex);
  // Requests made before the loop takes the flag merge into one check.
  background.check_requested = true;
  background.wake.notify_one();
}

}  // namespace vantora
