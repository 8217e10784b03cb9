#include "host/async_pool.hpp"

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace vantora {

AsyncPoolLimits default_async_pool_limits() {
  AsyncPoolLimits limits;
  limits.start_thread = [](std::function<void()> body) {
    try {
      std::thread(std::move(body)).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  };
  return limits;
}

AsyncPool::AsyncPool(AsyncPoolLimits limits) : limits_(std::move(limits)) {
  if (limits_.workers_per_lane == 0) limits_.workers_per_lane = 1;
}

AsyncPool::~AsyncPool() { wait_idle(); }

Status AsyncPool::submit(std::string_view lane_name, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  auto found = lanes_.find(lane_name);
  if (found != lanes_.end() && found->second.queue.size() >= limits_.max_queued_per_lane) {
    return Error{"bekleyen " + std::to_string(found->second.queue.size()) + " komut var"};
  }
  try {
    if (found == lanes_.end()) found = lanes_.emplace(std::string(lane_name), Lane{}).first;
    found->second.queue.push_back(std::move(task));
  } catch (const std::bad_alloc&) {
    return Error{"komut için bellek yok"};
  }
  Lane& lane = found->second;
  ++queued_;
  // A new worker when the lane has more waiting tasks than workers free to take them (running workers are
  // busy; one just started is not), and may have another. The thread is started under the lock, so it
  // finds the queue as this call left it.
  const std::size_t free_workers = lane.workers - lane.running;
  if (lane.queue.size() <= free_workers || lane.workers >= limits_.workers_per_lane) return {};
  bool started = false;
  try {
    started = limits_.start_thread([this, name = found->first] { work(name); });
  } catch (const std::exception&) {
    started = false;
  }
  if (started) {
    ++lane.workers;
    ++workers_;
    return {};
  }
  if (lane.workers > 0) return {};  // a busy worker of the lane takes it next
  lane.queue.pop_back();            // nobody would ever run it
  --queued_;
  return Error{"komut için iş parçacığı başlatılamadı"};
}

void AsyncPool::work(const std::string& lane_name) {
  std::unique_lock lock(mutex_);
  Lane& lane = lanes_.find(lane_name)->second;
  while (!lane.queue.empty()) {
    std::function<void()> task = std::move(lane.queue.front());
    lane.queue.pop_front();
    --queued_;
    ++lane.running;
    ++running_;
    lock.unlock();
    task();
    task = nullptr;  // whatever the task captured goes before the pool hears it finished
    lock.lock();
    --lane.running;
    --running_;
  }
  --lane.workers;
  --workers_;
  idle_.notify_all();
}

void AsyncPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queued_ == 0 && running_ == 0 && workers_ == 0; });
}

std::size_t AsyncPool::pending() const {
  std::lock_guard lock(mutex_);
  return queued_ + running_;
}

std::size_t AsyncPool::workers() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

}  // namespace vantora
