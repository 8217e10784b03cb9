#pragma once
// Lets a set number of threads start together: each calls arrive_and_wait() and all go on once the last
// has arrived. Written on a mutex and a condition variable because the std::latch and std::barrier of
// the MinGW-w64 toolchain (GCC 12) can lose a wake-up and leave a thread waiting for ever.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vantora::test_support {

class StartLine {
 public:
  explicit StartLine(std::size_t threads) : waiting_(threads) {}
  StartLine(const StartLine&) = delete;
  StartLine& operator=(const StartLine&) = delete;

  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (waiting_ > 0 && --waiting_ == 0) {
      opened_.notify_all();
      return;
    }
    opened_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  std::size_t waiting_;
};

}  // namespace vantora::test_support
