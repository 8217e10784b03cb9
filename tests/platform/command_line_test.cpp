/*
 * Checks the single command-line string built for a Windows child process, which has to split it
 * back into the same arguments. The parameterised test puts one argument after a fixed "install";
 * the last test covers the program path and the order of several arguments.
 */
#include <gtest/gtest.h>

#include "platform/process.hpp"

namespace vantora {
namespace {

constexpr const char* winget_path = "C:\\Users\\dev\\AppData\\Local\\Microsoft\\WindowsApps\\winget.exe";

// quoted is the exact text expected for arg, and name becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct QuoteCase {
  const char* name;
  std::string arg;
  std::string quoted;
};

class WindowsCommandLine : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(WindowsCommandLine, QuotesSoTheChildParsesTheSameArgument) {
  EXPECT_EQ(windows_command_line(winget_path, {"install", GetParam().arg}),
            std::string("\"") + winget_path + "\" install " + GetParam().quoted);
}

// Backslashes double only before a quote. In quote_after_backslashes, two become four and a fifth
// escapes the quote; a trailing one doubles so that it cannot escape the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowsCommandLine,
    ::testing::Values(QuoteCase{"plain", "--version", "--version"},
                      QuoteCase{"empty", "", "\"\""},
                      QuoteCase{"blank", "1.0 beta", "\"1.0 beta\""},
                      QuoteCase{"tab", "a\tb", "\"a\tb\""},
                      QuoteCase{"quote", "1.0\"x", "\"1.0\\\"x\""},
                      QuoteCase{"quote_after_backslashes", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
                      QuoteCase{"backslashes_alone_stay", "C:\\dir\\file", "C:\\dir\\file"},
                      QuoteCase{"trailing_backslash_in_quotes_doubled", "C:\\Program Files\\",
                                "\"C:\\Program Files\\\\\""},
                      QuoteCase{"shell_characters_need_nothing", "a&b|c>d%PATH%", "a&b|c>d%PATH%"},
                      QuoteCase{"non_ascii", "Güncelleme", "Güncelleme"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsCommandLine, ProgramPathIsAlwaysQuotedAndArgumentsKeepTheirOrder) {
  // With no arguments, nothing follows the closing quote, not even a blank.
  EXPECT_EQ(windows_command_line("C:\\Program Files\\node.exe", {}), "\"C:\\Program Files\\node.exe\"");
  EXPECT_EQ(windows_command_line("C:\\w.exe", {"list", "--id", "Git.Git", "--scope", "user"}),
            "\"C:\\w.exe\" list --id Git.Git --scope user");
}

}  // namespace
}  // namespace vantora
