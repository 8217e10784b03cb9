// The Windows 11 gate over the real registry reader: the prepared Wine machine, and the build number's
// forms read from a test key in place of the machine's own key.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/winget.hpp"
#include "platform/registry.hpp"
#include "tests/support/windows_test_key.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

using test_support::WindowsTestKey;

// The system registry with the machine's version key read from a test key instead.
class RedirectedRegistry final : public Registry {
 public:
  explicit RedirectedRegistry(std::string key) : key_(std::move(key)) {}
  Result<std::optional<std::string>> read_string(std::string_view, std::string_view name) const override {
    // The key asked for is dropped and key_ is read in its place, while the value name passes
    // through unchanged, so a test must store its value under the very name the gate asks for.
    return system_registry().read_string(key_, name);
  }
  // Refuses every write without touching the system registry, so code under test cannot change a
  // real key through this class.
  Status write_string(std::string_view, std::string_view, std::string_view) override { return Error{"salt okunur"}; }

 private:
  std::string key_;
};

TEST(WindowsGate, TheTestMachineIsWindows11) {
  test_support::WingetSim sim;
  EXPECT_TRUE(is_windows_11());
  const SystemInfo info = system_info_blocking();
  EXPECT_EQ(info.os, "Windows 11");
  EXPECT_TRUE(info.supported);
  EXPECT_EQ(info.wingetVersion, "v1.9.25200");
}

TEST(WindowsGate, BuildNumberFormsReadFromTheRegistry) {
  struct Case {
    std::string label;
    std::function<bool(WindowsTestKey&)> store;
    bool windows_11;
  };
  // Both text types are accepted and the number type is not. 22000 is the lowest build that
  // passes; 4294967296 is 2^32, one past the largest unsigned 32-bit number, and is refused.
  const std::vector<Case> cases = {
      {"threshold", [](WindowsTestKey& k) { return k.set_text("CurrentBuildNumber", L"22000"); }, true},
      {"below", [](WindowsTestKey& k) { return k.set_text("CurrentBuildNumber", L"21999"); }, false},
      {"plus sign", [](WindowsTestKey& k) { return k.set_text("CurrentBuildNumber", L"+22631"); }, true},
      {"leading blank", [](WindowsTestKey& k) { return k.set_text("CurrentBuildNumber", L" 22631"); }, false},
      {"beyond 32 bits", [](WindowsTestKey& k) { return k.set_text("CurrentBuildNumber", L"4294967296"); }, false},
      {"expandable text", [](WindowsTestKey& k) { return k.set_text("CurrentBuildNumber", L"26100", REG_EXPAND_SZ); },
       true},
      {"number type", [](WindowsTestKey& k) { return k.set_dword("CurrentBuildNumber", 22631); }, false},
      {"missing value", [](WindowsTestKey&) { return true; }, false},
  };
  for (const Case& c : cases) {
    WindowsTestKey key("gate");
    // Stops at a failed store: the gate also answers false for a value that never arrived, so a
    // case expecting false would pass for the wrong reason.
    ASSERT_TRUE(c.store(key)) << c.label;
    RedirectedRegistry registry(key.path());
    EXPECT_EQ(is_windows_11(registry), c.windows_11) << c.label;
  }
  // A key that no case above stores into; the gate has to answer false for it.
  RedirectedRegistry missing_key("HKEY_CURRENT_USER\\Software\\Vantora-tests\\yok");
  EXPECT_FALSE(is_windows_11(missing_key));
}

}  // namespace
}  // namespace vantora
