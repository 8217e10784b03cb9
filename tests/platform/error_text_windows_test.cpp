// System error texts under Windows' ANSI code page: the test programs run under LC_ALL=tr_TR.UTF-8, so
// Wine's code page is 1254 and its texts are Turkish, as on a Turkish Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "platform/error_text.hpp"

namespace vantora {
namespace {

// The UTF-8 text in code page 1254, the bytes the C++ library's narrow texts use here.
std::string in_code_page_1254(const std::string& utf8) {
  const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                            nullptr, 0);
  if (wide_size == 0) return "(not UTF-8)";
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_size);
  const int size = WideCharToMultiByte(1254, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(1254, 0, wide.data(), wide_size, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

bool has_non_ascii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return true;
  }
  return false;
}

// The C++ library's own narrow text, without the line break and full stop it may keep.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

TEST(WindowsSystemErrorText, TheSystemsTurkishTextIsGivenInUtf8LetterForLetter) {
  ASSERT_EQ(GetACP(), 1254u) << "the Windows tests run under LC_ALL=tr_TR.UTF-8";
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_NAME, ERROR_DIRECTORY}) {
    const std::error_code error(static_cast<int>(code), std::system_category());
    const std::string text = system_error_text(error);
    // Wine has these in Turkish: a text of plain ASCII would show nothing about the code page.
    const std::string narrow = trimmed(error.message());
    ASSERT_TRUE(has_non_ascii(narrow)) << code << ": " << narrow;
    EXPECT_TRUE(has_non_ascii(text)) << code;
    EXPECT_EQ(trimmed(in_code_page_1254(text)), narrow) << code << ": " << text;
  }
  EXPECT_EQ(system_error_text(std::error_code(ERROR_ACCESS_DENIED, std::system_category())), "Erişim engellendi.");
}

// A category whose narrow text is in the ANSI code page, as the C runtime's are.
class Cp1254Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "cp1254"; }
  std::string message(int) const override { return "Eri\xFEim engellendi: \xE7\xF0\xFD\xF6\xFC\xDD"; }
};

TEST(WindowsSystemErrorText, NarrowTextsOfOtherCategoriesAreReadInTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1254u) << "the Windows tests run under LC_ALL=tr_TR.UTF-8";
  static const Cp1254Category category;
  EXPECT_EQ(system_error_text(std::error_code(1, category)), "Erişim engellendi: çğıöüİ");
}

}  // namespace
}  // namespace vantora
