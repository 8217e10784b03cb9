/*
 * Opens its own SQLite connection and leaves a BEGIN IMMEDIATE transaction open on it. release()
 * or the destructor rolls that transaction back and closes the connection, so the stored data
 * stays as it was.
 */
#pragma once
// Holds a database's write lock from another connection until released, so a write waits meanwhile.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "tests/support/temp_folder.hpp"

namespace vantora::testing_support {

class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(test_support::utf8(path).c_str(), &db_), SQLITE_OK);
    // Needs an existing state table; each payload is written back to itself.
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE; UPDATE state SET payload = payload;", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  WriteLockHolder(const WriteLockHolder&) = delete;
  WriteLockHolder& operator=(const WriteLockHolder&) = delete;
  void release() {
    // Lets the destructor follow an explicit release().
    if (db_ == nullptr) return;
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }
  ~WriteLockHolder() { release(); }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace vantora::testing_support
