// The pool that runs the slow commands: bounded threads under a flood, no lane starving another, and a
// refusal (never an abort) when a task cannot be queued.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "host/async_pool.hpp"
#include "tests/support/live_threads.hpp"

namespace vantora {
namespace {

using test_support::live_thread_count;

TEST(AsyncPoolConcurrency, AThousandBlockedTasksUseAFewThreadsAndOtherLanesStillRun) {
  AsyncPool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const std::size_t threads_before = live_thread_count();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(pool.submit("scan_tools", [released] { released.wait(); }).ok());
  const std::size_t threads_during = live_thread_count();
  EXPECT_EQ(pool.workers(), default_async_pool_limits().workers_per_lane);
  EXPECT_LT(threads_during - threads_before, 16u);  // a sanitizer's runtime may start one of its own
  EXPECT_EQ(pool.pending(), 1000u);

  std::promise<int> answered;
  ASSERT_TRUE(pool.submit("system_info", [&answered] { answered.set_value(42); }).ok());
  // Hangs (and the test times out) if the answer has to wait for the blocked lane.
  EXPECT_EQ(answered.get_future().get(), 42);

  release.set_value();
  pool.wait_idle();
  EXPECT_EQ(pool.pending(), 0u);
  EXPECT_EQ(pool.workers(), 0u);
}

TEST(AsyncPoolConcurrency, ALaneRunsItsTasksInTheOrderTheyCame) {
  AsyncPoolLimits limits = default_async_pool_limits();
  limits.workers_per_lane = 1;
  AsyncPool pool(limits);
  std::mutex mutex;
  std::vector<int> order;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(pool.submit("check_updates", [&, i] {
                      std::lock_guard lock(mutex);
                      order.push_back(i);
                    }).ok());
  }
  pool.wait_idle();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(AsyncPoolConcurrency, AFullLaneRefusesTheTaskAndKeepsTheOthers) {
  AsyncPoolLimits limits = default_async_pool_limits();
  limits.workers_per_lane = 1;
  limits.max_queued_per_lane = 3;
  AsyncPool pool(limits);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> first_running;
  ASSERT_TRUE(pool.submit("scan_tools", [&first_running, released] {
                    first_running.set_value();
                    released.wait();
                  }).ok());
  first_running.get_future().wait();
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit("scan_tools", [&ran] { ran.fetch_add(1); }).ok());
  Status refused = pool.submit("scan_tools", [&ran] { ran.fetch_add(100); });
  EXPECT_FALSE(refused.ok());
  // Another lane's queue is its own.
  EXPECT_TRUE(pool.submit("system_info", [&ran] { ran.fetch_add(10); }).ok());

  release.set_value();
  pool.wait_idle();
  EXPECT_EQ(ran.load(), 13);
}

TEST(AsyncPoolConcurrency, NoThreadForAnIdleLaneRefusesTheTaskInsteadOfAborting) {
  AsyncPoolLimits limits = default_async_pool_limits();
  std::atomic<bool> threads_available{false};
  auto real_start = limits.start_thread;
  limits.start_thread = [&, real_start](std::function<void()> body) {
    return threads_available.load() && real_start(std::move(body));
  };
  AsyncPool pool(limits);
  std::atomic<int> ran{0};
  Status refused = pool.submit("scan_tools", [&ran] { ran.fetch_add(1); });
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(pool.pending(), 0u);

  // A busy lane keeps a task it cannot make a new worker for: its own worker runs it next.
  threads_available = true;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(pool.submit("scan_tools", [&ran, released] {
                    released.wait();
                    ran.fetch_add(1);
                  }).ok());
  threads_available = false;
  EXPECT_TRUE(pool.submit("scan_tools", [&ran] { ran.fetch_add(1); }).ok());
  release.set_value();
  pool.wait_idle();
  EXPECT_EQ(ran.load(), 2);
}

TEST(AsyncPoolConcurrency, WaitIdleSeesEveryTaskFinished) {
  std::atomic<int> done{0};
  {
    AsyncPool pool;
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(pool.submit(i % 2 ? "a" : "b", [&done] { done.fetch_add(1); }).ok());
    pool.wait_idle();
    EXPECT_EQ(done.load(), 50);
  }
}

}  // namespace
}  // namespace vantora
