#pragma once
// Where the slow commands run: a few worker threads per lane, each lane fed from a bounded queue. Each
// command has a lane of its own, so tasks that wait for minutes on WinGet's lock (scans queued behind an update
// check) never hold up another command's (the version query of `system_info`); within a lane tasks start
// in the order they came. Workers are made when a lane has work and leave when it has none.
//
// A task that cannot be queued (the queue is full, or its lane has no worker and none can be made) is
// refused with an error text; the caller answers with it. Nothing cancels a queued or running task.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantora {

struct AsyncPoolLimits {
  std::size_t workers_per_lane = 4;
  std::size_t max_queued_per_lane = 1024;  // tasks waiting for a worker
  // Starts `body` on a new thread; false when no thread could be made. Tests replace it.
  std::function<bool(std::function<void()> body)> start_thread;
};

// The program's limits with real threads.
AsyncPoolLimits default_async_pool_limits();

class AsyncPool {
 public:
  explicit AsyncPool(AsyncPoolLimits limits = default_async_pool_limits());
  AsyncPool(const AsyncPool&) = delete;
  AsyncPool& operator=(const AsyncPool&) = delete;
  // Waits for the queued and running tasks and their workers (the program itself never destroys its pool).
  ~AsyncPool();

  // Queues the task on its lane and returns at once; an error text when it cannot be queued.
  Status submit(std::string_view lane, std::function<void()> task);

  // Blocks until no task is queued or running and every worker has left.
  void wait_idle();
  // Tasks queued or running.
  std::size_t pending() const;
  // Worker threads alive.
  std::size_t workers() const;

 private:
  struct Lane {
    std::deque<std::function<void()>> queue;
    std::size_t workers = 0;
    std::size_t running = 0;
  };

  void work(const std::string& lane);

  AsyncPoolLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::map<std::string, Lane, std::less<>> lanes_;
  std::size_t queued_ = 0;  // all lanes
  std::size_t running_ = 0;
  std::size_t workers_ = 0;
};

}  // namespace vantora
