// The registry reader and writer against Wine's real registry.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/registry.hpp"
#include "tests/support/test_system.hpp"
#include "tests/support/windows_test_key.hpp"

namespace vantora {
namespace {

using test_support::WindowsTestKey;

TEST(WindowsRegistry, ReadsTheMachinesBuildNumber) {
  // The test run's Wine prefix is made a Windows 11 machine, build 22631 (scripts/wine-prefix.sh).
  auto build = system_registry().read_string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                             "CurrentBuildNumber");
  ASSERT_TRUE(build.ok()) << build.error();
  EXPECT_EQ(*build, std::optional<std::string>("22631"));
}

TEST(WindowsRegistry, ReadsTextValuesOfEveryTextTypeAndRefusesOthers) {
  WindowsTestKey key("reader");
  const std::wstring long_text(3000, L'7');  // 6,002 bytes: more than the first read takes
  ASSERT_TRUE(key.set_text("plain", L"22631"));
  ASSERT_TRUE(key.set_text("expand", L"%SystemRoot%\\system32", REG_EXPAND_SZ));
  // The size is in bytes and covers 13 characters: 3 for ilk, a NUL, 6 for ikinci, the two NULs
  // written out and the literal's own. The surplus NULs at the end must not turn into empty lines.
  ASSERT_TRUE(key.set_raw("multi", REG_MULTI_SZ, L"ilk\0ikinci\0\0", 13 * sizeof(wchar_t)));
  ASSERT_TRUE(key.set_text("turkish", L"Çağrı Işık ğüşiöç"));
  ASSERT_TRUE(key.set_text("long", long_text));
  // Five digits and no NUL: the registry stores the bytes as given, so the reader must neither run
  // past the end nor cut the last digit.
  ASSERT_TRUE(key.set_raw("no_terminator", REG_SZ, L"22000", 5 * sizeof(wchar_t)));
  // The same digits as "plain", so only the value's type can be the reason for the refusal.
  ASSERT_TRUE(key.set_dword("number", 22631));

  struct Case {
    std::string name;
    std::optional<std::string> text;  // no value: missing
  };
  const std::vector<Case> texts = {
      {"plain", "22631"},
      {"expand", "%SystemRoot%\\system32"},  // read as stored, not expanded
      {"multi", "ilk\nikinci"},
      {"turkish", "Çağrı Işık ğüşiöç"},
      {"long", std::string(3000, '7')},
      {"no_terminator", "22000"},
      {"missing", std::nullopt},
  };
  for (const Case& c : texts) {
    auto read = system_registry().read_string(key.path(), c.name);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.text) << c.name;
  }
  auto number = system_registry().read_string(key.path(), "number");
  ASSERT_FALSE(number.ok());
  EXPECT_EQ(number.error(), "Kayıt defteri değeri metin değil: number");

  // A key that does not exist reads as missing, just like a missing value, but a root name that is
  // not known is an error.
  auto missing_key = system_registry().read_string(key.path() + "\\yok", "plain");
  ASSERT_TRUE(missing_key.ok()) << missing_key.error();
  EXPECT_FALSE(missing_key->has_value());
  EXPECT_FALSE(system_registry().read_string("HKEY_NOWHERE\\Software", "plain").ok());
}

TEST(WindowsRegistry, WritesTextValuesWithTheirTerminator) {
  WindowsTestKey key("writer");
  // The test makes neither of the two levels below its key; the write has to create them.
  const std::string sub_key = key.path() + "\\AppUserModelId\\com.kestro.desktop";
  ASSERT_TRUE(system_registry().write_string(sub_key, "IconUri", "C:\\users\\Çağrı Işık\\icon.png").ok());

  // Read back through the Windows API itself, so a mistake that the writer and the reader share
  // cannot cancel out.
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key.handle(), L"AppUserModelId\\com.kestro.desktop", 0, KEY_READ, &opened), ERROR_SUCCESS);
  // Zeroed and larger than the value, so the string built from it below ends even if no terminator
  // was stored; the size check is what catches that case.
  wchar_t data[256] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(opened, L"IconUri", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  RegCloseKey(opened);
  const std::wstring expected = L"C:\\users\\Çağrı Işık\\icon.png";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The size is in bytes and includes the terminator: 28 characters and one NUL, two bytes each,
  // make 58.
  EXPECT_EQ(size, (expected.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(data), expected);
  EXPECT_EQ(system_registry().read_string(sub_key, "IconUri").value(),
            std::optional<std::string>("C:\\users\\Çağrı Işık\\icon.png"));
}

}  // namespace
}  // namespace vantora
