/*
 * Lets core code run against an AppHandle that stores each call in a vector, which a test reads
 * back as a copy. One mutex guards these recorders, while the queue inside the AppState has its
 * own queue_mutex. Reading the stored row through SQLite instead lets a test compare the queue in
 * memory with the persisted one.
 */
#pragma once
// An application handle for core tests: a real AppState whose database lives in a fresh temporary folder,
// and recorders for the events, toasts and exit requests the core sends through the handle.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_state.hpp"
#include "core/records.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_system.hpp"

namespace vantora::testing_support {

// The queue as the database holds it (row 1 of table `state`), read without the store's code.
inline Result<Snapshot> read_stored_queue(const std::filesystem::path& db_path) {
  sqlite3* db = nullptr;
  // Opened read-only, so a missing database is reported as an error instead of being created
  // empty.
  if (sqlite3_open_v2(test_support::utf8(db_path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails, and it must still be closed.
    // Closing a null handle does nothing.
    sqlite3_close(db);
    return Error{"cannot open " + test_support::utf8(db_path)};
  }
  sqlite3_stmt* statement = nullptr;
  std::string payload;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT payload FROM state WHERE id = 1", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    // The text belongs to the statement and is valid only until it is finalized, so it is copied
    // first.
    payload = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    found = true;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (!found) return Error{"no stored queue"};
  return deserialize_snapshot(payload);
}

struct EmittedEvent {
  std::string name;
  std::string payload;
};

class FakeApp final : public AppHandle {
 public:
  // Creates the cache folder, and with it any missing parent, but only sets the database path.
  explicit FakeApp(const std::filesystem::path& folder) {
    state_.db_path = folder / "kestro.sqlite3";
    state_.cache_dir = folder / "cache";
    std::filesystem::create_directories(state_.cache_dir);
    state_.background_state = std::make_shared<BackgroundState>();
  }

  AppState& state() override { return state_; }

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::move(payload_json)});
  }

  Status show_toast(std::string_view title, std::string_view body) override {
    std::lock_guard lock(mutex_);
    toasts_.emplace_back(std::string(title), std::string(body));
    return {};
  }

  // Only records the code and returns, so the caller keeps running after its exit request.
  void exit_app(int code) override {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
  }

  std::vector<EmittedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<int> exit_codes() {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }
  Snapshot queue() {
    std::lock_guard lock(state_.queue_mutex);
    return state_.queue;
  }

 private:
  AppState state_;
  std::mutex mutex_;
  std::vector<EmittedEvent> events_;
  std::vector<std::pair<std::string, std::string>> toasts_;
  std::vector<int> exit_codes_;
};

}  // namespace vantora::testing_support
