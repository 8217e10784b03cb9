// The background scheduler on a fake clock: the decision table, then the thread itself against a scripted
// check, with every wait recorded instead of slept. No real interval ever passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/preferences.hpp"
#include "host/scheduler.hpp"
#include "tests/support/state_fakes.hpp"

namespace vantora {
namespace {

using state_testing::RecordingApp;
using state_testing::ScratchFolder;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

struct DecisionCase {
  bool auto_check, requested, busy;
  CycleDecision expected;
};

TEST(SchedulerDecision, EveryCombinationOfAutoCheckRequestAndBusyQueue) {
  const std::vector<DecisionCase> cases = {
      {false, false, false, {false, false}}, {true, false, false, {true, false}},
      {false, true, false, {true, false}},   {true, true, false, {true, false}},  // one check, not two
      {false, false, true, {false, false}},  {true, false, true, {false, false}},
      {false, true, true, {false, true}},    {true, true, true, {false, true}},   // request kept for later
  };
  for (const DecisionCase& c : cases) {
    EXPECT_EQ(decide_cycle(c.auto_check, c.requested, c.busy), c.expected)
        << "autoCheck=" << c.auto_check << " requested=" << c.requested << " busy=" << c.busy;
  }
}

// Runs the scheduler thread with a recording clock and check. The log reads like "sleep 2000", "check",
// "wait 21600000"; a wait ends only when the scheduler is woken or the test calls `elapse()`.
class SchedulerThread {
 public:
  SchedulerThread() : app_(folder_.path()) {}
  ~SchedulerThread() {
    stop_ = true;
    release_check();
    {
      std::lock_guard lock(background().check_requested_mutex);
      background().wake.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  RecordingApp& app() { return app_; }
  BackgroundState& background() { return app_.background(); }

  void set_settings(bool auto_check, std::uint64_t hours) {
    std::lock_guard lock(background().settings_mutex);
    background().settings.autoCheck = auto_check;
    background().settings.intervalHours = hours;
  }
  void set_active(bool active) {
    std::lock_guard lock(app_.state().queue_mutex);
    app_.state().queue.active = active;
  }
  // Checks started from now on block until `release_check`.
  void hold_checks() {
    std::lock_guard lock(log_mutex_);
    checks_held_ = true;
  }
  void release_check() {
    std::lock_guard lock(log_mutex_);
    checks_held_ = false;
    log_changed_.notify_all();
  }
  // Runs once, inside the next wait, with the scheduler's lock released: a change landing at that instant.
  void before_next_wait(std::function<void()> action) { before_wait_ = std::move(action); }

  void start() {
    SchedulerHooks hooks;
    hooks.stop = &stop_;
    hooks.timing = SchedulerTiming{};  // the real constants; the fake clock never sleeps them
    hooks.run_check = [this] {
      std::unique_lock lock(log_mutex_);
      log_.push_back("check");
      log_changed_.notify_all();
      log_changed_.wait(lock, [&] { return !checks_held_; });
    };
    hooks.clock.sleep = [this](std::chrono::milliseconds delay) { note("sleep " + std::to_string(delay.count())); };
    hooks.clock.wait = [this](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                              std::chrono::milliseconds limit, const std::function<bool()>& woken) {
      note("wait " + std::to_string(limit.count()));
      if (before_wait_) {
        auto action = std::move(before_wait_);
        before_wait_ = nullptr;
        lock.unlock();
        action();
        lock.lock();
      }
      wake.wait(lock, [&] { return woken() || elapsed_ > 0; });
      if (!woken() && elapsed_ > 0) --elapsed_;
    };
    thread_ = std::thread([this, hooks] { run_scheduler_loop(app_.state(), hooks); });
  }

  // Ends the wait the scheduler is in as if its time were up.
  void elapse() {
    std::lock_guard lock(background().check_requested_mutex);
    ++elapsed_;
    background().wake.notify_all();
  }

  // The log once it holds `count` entries (fails the test rather than hanging when it never does).
  std::vector<std::string> log_after(std::size_t count) {
    std::unique_lock lock(log_mutex_);
    bool reached = log_changed_.wait_for(lock, 30s, [&] { return log_.size() >= count; });
    EXPECT_TRUE(reached) << "scheduler log stopped at " << log_.size() << " entries";
    return log_;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

 private:
  void note(std::string entry) {
    std::lock_guard lock(log_mutex_);
    log_.push_back(std::move(entry));
    log_changed_.notify_all();
  }

  ScratchFolder folder_;
  RecordingApp app_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::function<void()> before_wait_;
  int elapsed_ = 0;  // guarded by the scheduler's own mutex

  std::mutex log_mutex_;
  std::condition_variable log_changed_;
  std::vector<std::string> log_;
  bool checks_held_ = false;
};

constexpr const char* wait_6h = "wait 21600000";
constexpr const char* wait_1h = "wait 3600000";
constexpr const char* wait_24h = "wait 86400000";
constexpr const char* wait_busy = "wait 60000";

TEST(SchedulerConcurrency, DefaultSettingsCheckAfterTheStartDelayThenEveryInterval) {
  SchedulerThread s;
  s.start();
  EXPECT_THAT(s.log_after(3), ElementsAre("sleep 2000", "check", wait_6h));
  s.elapse();
  EXPECT_THAT(s.log_after(5), ElementsAre("sleep 2000", "check", wait_6h, "check", wait_6h));
}

TEST(SchedulerConcurrency, AutoCheckOffRunsNothingUntilARequestArrives) {
  SchedulerThread s;
  s.set_settings(false, 6);
  s.start();
  EXPECT_THAT(s.log_after(2), ElementsAre("sleep 2000", wait_6h));
  s.elapse();  // the interval passes: still nothing to do
  EXPECT_THAT(s.log_after(3), ElementsAre("sleep 2000", wait_6h, wait_6h));
  request_background_check(s.app().state());
  EXPECT_THAT(s.log_after(5), ElementsAre("sleep 2000", wait_6h, wait_6h, "check", wait_6h));
}

TEST(SchedulerConcurrency, RequestsDuringACheckMakeExactlyOneMoreCheckWithoutWaiting) {
  SchedulerThread s;
  s.set_settings(false, 6);
  s.hold_checks();
  s.start();
  s.log_after(2);
  request_background_check(s.app().state());
  EXPECT_THAT(s.log_after(3), ElementsAre("sleep 2000", wait_6h, "check"));
  // Two more requests while the check runs: one pending flag, one further check, then a wait.
  request_background_check(s.app().state());
  request_background_check(s.app().state());
  s.release_check();
  EXPECT_THAT(s.log_after(5), ElementsAre("sleep 2000", wait_6h, "check", "check", wait_6h));
}

TEST(SchedulerConcurrency, RequestWhileAnOperationRunsWaitsForTheQueueToFinish) {
  SchedulerThread s;
  s.set_settings(true, 6);
  s.set_active(true);
  s.start();
  EXPECT_THAT(s.log_after(2), ElementsAre("sleep 2000", wait_busy));
  // A request wakes it, but the queue is still running: no check, the request stays pending.
  request_background_check(s.app().state());
  EXPECT_THAT(s.log_after(3), ElementsAre("sleep 2000", wait_busy, wait_busy));
  // A second request adds nothing while one is pending; the next look is at the end of the busy wait.
  request_background_check(s.app().state());
  s.set_active(false);
  s.elapse();
  EXPECT_THAT(s.log_after(5), ElementsAre("sleep 2000", wait_busy, wait_busy, "check", wait_6h));
  std::lock_guard lock(s.background().check_requested_mutex);
  EXPECT_FALSE(s.background().check_requested);
}

struct SettingsChangeCase {
  std::string name;
  Settings before;
  Settings after;
  std::vector<std::string> log_after_change;  // what follows the first wait
};

TEST(SchedulerConcurrency, SettingsChangesWakeTheSchedulerAndTakeEffectAtOnce) {
  auto settings = [](bool auto_check, std::uint64_t hours) {
    Settings s;
    s.autoCheck = auto_check;
    s.intervalHours = hours;
    return s;
  };
  const std::vector<SettingsChangeCase> cases = {
      {"interval 24 -> 1 with autoCheck on", settings(true, 24), settings(true, 1), {"check", wait_1h}},
      {"autoCheck switched off", settings(true, 24), settings(false, 24), {wait_24h}},
      {"autoCheck switched on", settings(false, 6), settings(true, 6), {"check", wait_6h}},
  };
  for (const SettingsChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchedulerThread s;
    s.set_settings(c.before.autoCheck, c.before.intervalHours);
    s.start();
    const std::size_t before_change = c.before.autoCheck ? 3 : 2;  // sleep, [check,] wait
    s.log_after(before_change);
    Result<Settings> saved = set_background_settings(s.app().state(), c.after);
    ASSERT_TRUE(saved.ok()) << saved.error();
    std::vector<std::string> log = s.log_after(before_change + c.log_after_change.size());
    std::vector<std::string> tail(log.begin() + static_cast<std::ptrdiff_t>(before_change), log.end());
    EXPECT_EQ(tail, c.log_after_change);
  }
}

TEST(SchedulerConcurrency, ASettingsSaveJustBeforeTheWaitIsNotLost) {
  SchedulerThread s;
  s.set_settings(false, 24);
  // The save lands after the scheduler has read the 24 h interval but before it starts waiting.
  s.before_next_wait([&] {
    Settings next;
    next.autoCheck = false;
    next.intervalHours = 1;
    Result<Settings> saved = set_background_settings(s.app().state(), next);
    EXPECT_TRUE(saved.ok()) << saved.error();
  });
  s.start();
  // The 24 h wait ends at once and the next one is the new hour.
  EXPECT_THAT(s.log_after(3), ElementsAre("sleep 2000", wait_24h, wait_1h));
}

TEST(SchedulerConcurrency, ASpuriousWakeStartsNoCheck) {
  SchedulerThread s;
  s.set_settings(true, 6);
  s.start();
  s.log_after(3);
  for (int i = 0; i < 3; ++i) {
    std::lock_guard lock(s.background().check_requested_mutex);
    s.background().wake.notify_all();
  }
  request_background_check(s.app().state());  // a real wake, to see where the log stands
  EXPECT_THAT(s.log_after(5), ElementsAre("sleep 2000", "check", wait_6h, "check", wait_6h));
}

}  // namespace
}  // namespace vantora
