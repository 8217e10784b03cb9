#pragma once
// Fakes for runner and log-capture tests: scripted output streams and a gate a fake can block on until the
// test opens it.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log_capture.hpp"
#include "core/plan.hpp"
#include "core/records.hpp"

namespace vantora {

// Readable failure messages for plan records.
inline std::ostream& print_optional(std::ostream& os, const std::optional<std::string>& value) {
  return value ? os << '"' << *value << '"' : os << "null";
}
inline void PrintTo(const PlannedJob& job, std::ostream* os) {
  *os << "{" << job_action_name(job.action) << " " << job.tool.id << "@" << job.tool.packageId << " target=";
  print_optional(*os, job.targetVersion) << " scope=";
  print_optional(*os, job.scope) << " dependsOnStep=";
  if (job.dependsOnStep) {
    *os << *job.dependsOnStep;
  } else {
    *os << "null";
  }
  *os << "}";
}
inline void PrintTo(const QueuedJob& job, std::ostream* os) {
  *os << "{" << job.jobId << " " << job_action_name(job.action) << " " << job.tool.id << "@" << job.tool.packageId
      << " target=";
  print_optional(*os, job.targetVersion) << " scope=";
  print_optional(*os, job.scope) << " dependsOn=";
  print_optional(*os, job.dependsOn) << "}";
}

}  // namespace vantora

namespace vantora::testing_support {

// Blocks whoever passes it until opened; the test can wait until someone is waiting at it.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void wait_arrival(int count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// A stream that yields scripted lines, then optionally blocks at a gate, fails a read or throws, then ends.
class ScriptedLines final : public LineSource {
 public:
  explicit ScriptedLines(std::vector<std::string> lines, std::optional<std::string> failure = std::nullopt,
                         Gate* hold_before_end = nullptr, bool throw_at_end = false)
      : lines_(lines.begin(), lines.end()),
        failure_(std::move(failure)),
        hold_(hold_before_end),
        throw_at_end_(throw_at_end) {}

  Result<std::optional<std::string>> next_line() override {
    if (!lines_.empty()) {
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      return std::optional<std::string>(std::move(line));
    }
    if (hold_ != nullptr) {
      Gate* hold = hold_;
      hold_ = nullptr;
      hold->pass();
    }
    if (throw_at_end_) throw std::runtime_error("reader broke");
    if (failure_) return Error{*failure_};
    return std::optional<std::string>();
  }

 private:
  std::deque<std::string> lines_;
  std::optional<std::string> failure_;
  Gate* hold_;
  bool throw_at_end_;
};

}  // namespace vantora::testing_support
