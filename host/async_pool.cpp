#include "host/async_pool.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace vantora {

AsyncPool::~AsyncPool() { wait_idle(); }

void AsyncPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  try {
    std::thread([this, task = std::move(task)]() mutable {
      task();
      task = nullptr;  // whatever the task captured goes before the pool hears it finished
      std::lock_guard lock(mutex_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "vantora: no thread for a command: %s\n", error.what());
    std::abort();
  }
}

void AsyncPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

std::size_t AsyncPool::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace vantora
