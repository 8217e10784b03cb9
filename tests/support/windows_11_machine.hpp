#pragma once
// Makes the machine the tests run on read as Windows 11 (build 22631) while the object lives. On Linux
// the registry is the JSON file named by VANTORA_REGISTRY, written here; the Wine prefix of a Windows
// test run already is such a machine (scripts/wine-prefix.sh sets the build number), so there is nothing
// to change.
#include <filesystem>
#include <fstream>

#include "tests/support/test_system.hpp"

namespace vantora::test_support {

class Windows11Machine {
 public:
  explicit Windows11Machine([[maybe_unused]] const std::filesystem::path& folder) {
#ifndef _WIN32
    const auto registry = folder / "registry.json";
    std::ofstream(registry) << R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":)"
                            << R"({"CurrentBuildNumber":"22631"}})";
    env_.set("VANTORA_REGISTRY", utf8(registry));
#endif
  }

 private:
  ScopedEnv env_;
};

}  // namespace vantora::test_support
