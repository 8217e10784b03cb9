#pragma once
// A folder unique to this process and test, removed when the object goes. The prefix keeps folders of
// different fixtures in one test apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tests/support/test_system.hpp"

namespace vantora::testing_support {

class TempFolder {
 public:
  // Under the test's temporary folder, or under `base` when given (a folder whose name matters to the test).
  explicit TempFolder(std::string_view prefix = "vantora", const std::filesystem::path& base = {}) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(prefix) + "-" + std::to_string(test_support::process_id());
    if (info != nullptr) name += std::string("-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = (base.empty() ? std::filesystem::path(::testing::TempDir()) : base) / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vantora::testing_support
