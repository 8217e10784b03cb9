// The pool that runs the slow commands: a task that waits indefinitely must not hold up the next one.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "host/async_pool.hpp"

namespace vantora {
namespace {

TEST(AsyncPoolConcurrency, ABlockedTaskDoesNotHoldUpLaterTasks) {
  AsyncPool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  constexpr int blocked_tasks = 16;  // more than any fixed pool of this machine's size would hold
  for (int i = 0; i < blocked_tasks; ++i) pool.submit([released] { released.wait(); });

  std::promise<int> answered;
  pool.submit([&answered] { answered.set_value(42); });
  // Hangs (and the test times out) if the answer has to wait for the blocked tasks.
  EXPECT_EQ(answered.get_future().get(), 42);
  EXPECT_GE(pool.running(), static_cast<std::size_t>(blocked_tasks));

  release.set_value();
  pool.wait_idle();
  EXPECT_EQ(pool.running(), 0u);
}

TEST(AsyncPoolConcurrency, WaitIdleSeesEveryTaskFinished) {
  std::atomic<int> done{0};
  {
    AsyncPool pool;
    for (int i = 0; i < 50; ++i) pool.submit([&done] { done.fetch_add(1); });
    pool.wait_idle();
    EXPECT_EQ(done.load(), 50);
  }
}

}  // namespace
}  // namespace vantora
