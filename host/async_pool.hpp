#pragma once
// Where the slow commands run. Every task gets a thread of its own, so a task that waits for minutes
// (a scan queued behind an update check) never holds up another (the version query of `system_info`).
// Nothing cancels a task; each one ends by itself after sending its reply.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace vantora {

class AsyncPool {
 public:
  AsyncPool() = default;
  AsyncPool(const AsyncPool&) = delete;
  AsyncPool& operator=(const AsyncPool&) = delete;
  // Waits for the tasks still running (the program itself never destroys its pool).
  ~AsyncPool();

  // Starts the task on a new thread and returns at once. A thread that cannot be made ends the process.
  void submit(std::function<void()> task);

  // Blocks until no task runs.
  void wait_idle();
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace vantora
