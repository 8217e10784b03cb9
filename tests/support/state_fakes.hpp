#pragma once
// Fakes for tests of the scan, the update check and the preferences: an application handle that records
// what the core sends through it, and a scripted stand-in for WinGet and node.exe runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_state.hpp"
#include "core/inventory.hpp"
#include "platform/process.hpp"
#include "tests/support/temp_folder.hpp"

namespace vantora::state_testing {

// A scratch folder of its own, apart from any other fixture's folder in the same test.
class ScratchFolder : public testing_support::TempFolder {
 public:
  ScratchFolder() : TempFolder("vantora-state") {}
};

// Records events and toasts in one ordered log ("emit <payload>", "toast <title> | <body>").
class RecordingApp final : public AppHandle {
 public:
  explicit RecordingApp(const std::filesystem::path& folder) {
    state_.db_path = folder / "kestro.sqlite3";
    state_.cache_dir = folder / "cache";
    std::filesystem::create_directories(state_.cache_dir);
    state_.background_state = std::make_shared<BackgroundState>();
  }

  AppState& state() override { return state_; }
  BackgroundState& background() { return *state_.background_state; }

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    log_.push_back("emit " + std::string(event) + " " + payload_json);
  }

  Status show_toast(std::string_view title, std::string_view body) override {
    std::lock_guard lock(mutex_);
    log_.push_back("toast " + std::string(title) + " | " + std::string(body));
    if (toast_error_) return Error{*toast_error_};
    return {};
  }

  void exit_app(int) override {}

  void fail_toasts(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    toast_error_ = std::move(error);
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  void clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }

 private:
  AppState state_;
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::optional<std::string> toast_error_;
};

// One scripted child run: a start failure, or an exit code and output. For "export" a file text that is
// written at the --output path before the run ends (none: no file).
struct ScriptedRun {
  std::optional<std::string> start_error;
  std::int32_t exit_code = 0;
  std::string out;
  std::optional<std::string> export_file;
};

// Answers runs by their first argument ("export", "list", "node" for node.exe); "list --upgrade-available"
// is keyed "upgrade". Unscripted runs fail to start. Thread-safe; runs can be held at a gate.
class ScriptedRunner {
 public:
  void script(const std::string& key, ScriptedRun run) {
    std::lock_guard lock(mutex_);
    runs_[key] = std::move(run);
  }

  // Runs whose key is `key` wait in the runner until `open_gate` is called.
  void close_gate(const std::string& key) {
    std::lock_guard lock(mutex_);
    gated_ = key;
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    gated_.reset();
    changed_.notify_all();
  }
  // How many runs of `key` have reached the runner.
  std::size_t started(const std::string& key) {
    std::lock_guard lock(mutex_);
    return count(key);
  }
  // Blocks until `count` runs of `key` have reached the runner.
  void wait_until_started(const std::string& key, std::size_t wanted) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count(key) >= wanted; });
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The most runs that were ever inside the runner at the same time.
  int most_in_flight() {
    std::lock_guard lock(mutex_);
    return most_in_flight_;
  }
  std::vector<ChildCommand> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

  ChildRunner runner() {
    return [this](const ChildCommand& command) { return run(command); };
  }

  static std::string key_of(const ChildCommand& command) {
    if (command.program == "node.exe") return "node";
    if (command.args.size() >= 2 && command.args[0] == "list" && command.args[1] == "--upgrade-available") {
      return "upgrade";
    }
    return command.args.empty() ? "" : command.args[0];
  }

 private:
  Result<CapturedRun> run(const ChildCommand& command) {
    std::string key = key_of(command);
    ScriptedRun scripted;
    {
      std::unique_lock lock(mutex_);
      calls_.push_back(key);
      commands_.push_back(command);
      changed_.notify_all();
      changed_.wait(lock, [&] { return gated_ != key; });
      auto found = runs_.find(key);
      if (found == runs_.end()) return Error{"No such file or directory"};
      scripted = found->second;
    }
    struct InFlight {
      ScriptedRunner& owner;
      explicit InFlight(ScriptedRunner& o) : owner(o) {
        std::lock_guard lock(owner.mutex_);
        owner.most_in_flight_ = std::max(owner.most_in_flight_, ++owner.in_flight_);
      }
      ~InFlight() {
        std::lock_guard lock(owner.mutex_);
        --owner.in_flight_;
      }
    } in_flight(*this);
    if (scripted.start_error) return Error{*scripted.start_error};
    if (scripted.export_file) {
      for (std::size_t i = 0; i + 1 < command.args.size(); ++i) {
        if (command.args[i] == "--output") std::ofstream(command.args[i + 1], std::ios::binary) << *scripted.export_file;
      }
    }
    return CapturedRun{scripted.out, "", scripted.exit_code};
  }

  std::size_t count(const std::string& key) const {
    std::size_t n = 0;
    for (const std::string& call : calls_) n += call == key;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, ScriptedRun> runs_;
  std::optional<std::string> gated_;
  std::vector<std::string> calls_;
  std::vector<ChildCommand> commands_;
  int in_flight_ = 0;
  int most_in_flight_ = 0;
};

}  // namespace vantora::state_testing
