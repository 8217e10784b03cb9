// System error texts as the program passes them on, in messages, logs and JSON replies: UTF-8 on both
// systems, whatever code page the system's own texts come in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/error_text.hpp"
#include "tests/support/temp_folder.hpp"

namespace vantora {
namespace {

// The text as a JSON reply carries it: a strict dump throws on anything that is not UTF-8.
void expect_survives_json(const std::string& text, const std::string& label) {
  std::string dumped;
  ASSERT_NO_THROW(dumped = nlohmann::json(text).dump()) << label << ": not UTF-8: " << text;
  EXPECT_EQ(nlohmann::json::parse(dumped).get<std::string>(), text) << label;
}

TEST(SystemErrorText, EveryKindOfCodeIsDescribedInUtf8) {
  struct Case {
    std::string label;
    std::error_code code;
  };
  std::vector<Case> cases = {
      {"ENOENT", {ENOENT, std::generic_category()}},   {"EACCES", {EACCES, std::generic_category()}},
      {"EEXIST", {EEXIST, std::generic_category()}},   {"ENOTDIR", {ENOTDIR, std::generic_category()}},
      {"EIO", {EIO, std::generic_category()}},
#ifdef _WIN32
      // Under Wine's Turkish these come with Turkish letters ("Erişim engellendi", "Geçersiz ad").
      {"ERROR_FILE_NOT_FOUND", {ERROR_FILE_NOT_FOUND, std::system_category()}},
      {"ERROR_PATH_NOT_FOUND", {ERROR_PATH_NOT_FOUND, std::system_category()}},
      {"ERROR_ACCESS_DENIED", {ERROR_ACCESS_DENIED, std::system_category()}},
      {"ERROR_SHARING_VIOLATION", {ERROR_SHARING_VIOLATION, std::system_category()}},
      {"ERROR_INVALID_NAME", {ERROR_INVALID_NAME, std::system_category()}},
      {"ERROR_DIRECTORY", {ERROR_DIRECTORY, std::system_category()}},
      {"ERROR_BROKEN_PIPE", {ERROR_BROKEN_PIPE, std::system_category()}},
      {"ERROR_CANCELLED", {ERROR_CANCELLED, std::system_category()}},
      {"no such code", {0x7FFF0001, std::system_category()}},
#else
      {"system ENOENT", {ENOENT, std::system_category()}},
      {"system EACCES", {EACCES, std::system_category()}},
#endif
  };
  for (const Case& c : cases) {
    const std::string text = system_error_text(c.code);
    EXPECT_FALSE(text.empty()) << c.label;
    EXPECT_NE(text.back(), '\n') << c.label;
    expect_survives_json(text, c.label);
  }
}

TEST(SystemErrorText, AFolderThatCannotBeMadeIsDescribedInUtf8) {
  testing_support::TempFolder root;
  std::ofstream(root.path() / "dosya") << "x";
  std::error_code error;
  std::filesystem::create_directories(root.path() / "dosya" / "klasör", error);
  ASSERT_TRUE(error);
  const std::string text = system_error_text(error);
  EXPECT_FALSE(text.empty());
  expect_survives_json(text, "create_directories");
  EXPECT_EQ(errno_text(ENOENT), system_error_text(std::error_code(ENOENT, std::generic_category())));
}

}  // namespace
}  // namespace vantora
