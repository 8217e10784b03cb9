#pragma once
// A desktop shell without a window, for host tests: it records what the program asked of it (events,
// window operations, exit requests) and runs posted work when the test says so. Replies to page calls are
// caught by FakeReply, which a test can wait for when the command runs on another thread.
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell.hpp"

namespace vantora::test_support {

class FakeShell final : public Shell {
 public:
  int run(const ShellConfig&, ShellCallbacks) override { return 0; }

  void post_to_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  void emit(std::string event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::move(event), std::move(payload_json));
  }
  void show_window() override { record("show"); }
  void unminimize_window() override { record("unminimize"); }
  void focus_window() override { record("focus"); }
  void hide_window() override { record("hide"); }
  void request_exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
  }

  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> window_calls() const {
    std::lock_guard lock(mutex_);
    return window_calls_;
  }
  std::vector<int> exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }
  // Runs what was posted so far, in order, on the calling thread.
  void drain() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(posted_);
    }
    for (auto& fn : work) fn();
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    window_calls_.push_back(std::move(call));
  }

  mutable std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::string> window_calls_;
  std::vector<int> exit_codes_;
};

// The reply of one page call: whether it resolved (with JSON text) or rejected (with an error text).
struct PageReply {
  bool ok = false;
  std::string text;
  bool operator==(const PageReply&) const = default;
};

inline void PrintTo(const PageReply& reply, std::ostream* out) {
  *out << (reply.ok ? "ok " : "error ") << reply.text;
}

class FakeReply final : public CommandReply {
 public:
  void reply_ok(std::string json_text) override { set(PageReply{true, std::move(json_text)}); }
  void reply_error(std::string text) override { set(PageReply{false, std::move(text)}); }

  // Waits for the reply (the command may answer from another thread).
  PageReply wait() { return future_.get(); }
  // The reply if one was given already.
  std::optional<PageReply> given() const {
    std::lock_guard lock(mutex_);
    return first_;
  }
  int reply_count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  void set(PageReply reply) {
    std::lock_guard lock(mutex_);
    ++count_;
    if (first_) return;
    first_ = reply;
    promise_.set_value(std::move(reply));
  }

  mutable std::mutex mutex_;
  std::promise<PageReply> promise_;
  std::shared_future<PageReply> future_ = promise_.get_future().share();
  std::optional<PageReply> first_;
  int count_ = 0;
};

}  // namespace vantora::test_support
