/*
 * Pins down the text helpers byte by byte: lossy UTF-8 decoding, line and white-space splitting,
 * trimming, ASCII case folding, hexadecimal exit codes and the clock. For decoding and line
 * splitting, each table row becomes a separately named test and feeds the assertions of the
 * matching TEST_P body. The first white-space test builds its input from a list of code points
 * instead, so a new entry there is tested as soon as the expected count is raised.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantora {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

// One table row. Equal bytes and decoded also state that the input is valid, so a row needs no
// separate flag.
struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string decoded;  // expected lossy decoding
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Decoding : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, ReplacesEachMaximalInvalidSubsequenceOnce) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(decode_utf8_lossy(c.bytes), c.decoded);
  // Validity is derived from the row: input that decodes to itself is valid, and input that gains
  // a replacement mark is not.
  EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.decoded);
  EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
}

// One mark covers the longest prefix that could still have become a character. E2 82 may begin a
// three-byte character, so E2 82 7A gives one mark and the z. E0 80 AF gives three, because 80
// cannot follow E0 and neither 80 nor AF can start a character. Some literals are split in two
// because a hex escape takes in every hex digit after it: the a of "ar" would join 9F.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decoding,
    testing::Values(
        Utf8Case{"Empty", "", ""},
        Utf8Case{"Ascii", "winget 1.9", "winget 1.9"},
        Utf8Case{"TurkishLetters", "Kurulum ba\xC5\x9F" "ar\xC4\xB1l\xC4\xB1", "Kurulum ba\xC5\x9F" "ar\xC4\xB1l\xC4\xB1"},
        Utf8Case{"FourByteEmoji", "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        Utf8Case{"LoneContinuation", "a\x80z", "a" + fffd + "z"},
        Utf8Case{"TwoLoneContinuations", "\x80\xBF", fffd + fffd},
        Utf8Case{"TruncatedTwoByte", "a\xC3", "a" + fffd},
        Utf8Case{"TruncatedTwoByteBeforeAscii", "\xC3z", fffd + "z"},
        Utf8Case{"TruncatedThreeByte", "\xE2\x82z", fffd + "z"},
        Utf8Case{"TruncatedThreeByteAtEnd", "\xE2\x82", fffd},
        Utf8Case{"TruncatedFourByte", "\xF0\x9F\x98z", fffd + "z"},
        Utf8Case{"TruncatedFourByteAtEnd", "\xF0\x9F", fffd},
        Utf8Case{"OverlongTwoByteC0", "\xC0\xAF", fffd + fffd},
        Utf8Case{"OverlongTwoByteC1", "\xC1\xBF", fffd + fffd},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", fffd + fffd + fffd},
        Utf8Case{"OverlongFourByte", "\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd},
        Utf8Case{"Surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        Utf8Case{"LastBeforeSurrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        Utf8Case{"LeadF5", "\xF5\x80", fffd + fffd},
        Utf8Case{"ByteFE", "a\xFE" "b", "a" + fffd + "b"},
        Utf8Case{"ByteFF", "\xFF\xFF", fffd + fffd},
        Utf8Case{"LeadInterruptedByLead", "\xE2\xF0\x9F\x98\x80", fffd + "\xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class LineSplitting : public testing::TestWithParam<LinesCase> {};

TEST_P(LineSplitting, EndsLinesAtLineFeedAndDropsOneCarriageReturn) {
  EXPECT_EQ(split_lines(GetParam().text), GetParam().lines);
}

// A line feed closes a line and takes along at most one carriage return before it, so a CR CR LF b
// gives a CR and b. An empty rest after the last line feed adds no line, while empty lines before
// it count: LF CR LF LF gives three.
INSTANTIATE_TEST_SUITE_P(
    Table, LineSplitting,
    testing::Values(LinesCase{"Empty", "", {}},
                    LinesCase{"SingleWithoutEnd", "abc", {"abc"}},
                    LinesCase{"FinalLineFeedAddsNoLine", "a\nb\n", {"a", "b"}},
                    LinesCase{"LastLineWithoutLineFeed", "a\nb", {"a", "b"}},
                    LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                    LinesCase{"OnlyOneCrDropped", "a\r\r\nb", {"a\r", "b"}},
                    LinesCase{"LoneCrStays", "progress\r50%\n", {"progress\r50%"}},
                    LinesCase{"TrailingCrWithoutLineFeedStays", "a\r", {"a\r"}},
                    LinesCase{"EmptyLinesKept", "\n\r\n\n", {"", "", ""}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// Every code point with the White_Space property, as UTF-8.
const std::vector<std::string>& white_space_code_points() {
  static const std::vector<std::string> all = {
      "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x20",
      "\xC2\x85",                                                  // U+0085
      "\xC2\xA0",                                                  // U+00A0
      "\xE1\x9A\x80",                                              // U+1680
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",  // U+2000..U+200A
      "\xE2\x80\xA8", "\xE2\x80\xA9",                              // U+2028, U+2029
      "\xE2\x80\xAF",                                              // U+202F
      "\xE2\x81\x9F",                                              // U+205F
      "\xE3\x80\x80",                                              // U+3000
  };
  return all;
}

TEST(WhiteSpace, EveryWhiteSpaceCodePointSeparatesAndTrims) {
  // Guards the list against a lost or doubled entry: six ASCII characters, eleven from U+2000 to
  // U+200A and eight others.
  ASSERT_EQ(white_space_code_points().size(), 25u);
  for (const std::string& space : white_space_code_points()) {
    SCOPED_TRACE(testing::PrintToString(space));
    // The doubled space in the middle shows that a run separates once when splitting and stays
    // whole when trimming.
    const std::string text = space + "Git.Git" + space + space + "2.45.1" + space;
    EXPECT_EQ(split_whitespace(text), (std::vector<std::string_view>{"Git.Git", "2.45.1"}));
    EXPECT_EQ(trim_whitespace(text), "Git.Git" + space + space + "2.45.1");
  }
}

TEST(WhiteSpace, LookAlikesAndInvalidBytesAreNotWhiteSpace) {
  // U+200B ZERO WIDTH SPACE and U+FEFF have no White_Space property; U+2026 is WinGet's truncation mark.
  const std::string text = "a\xE2\x80\x8B" "b \xEF\xBB\xBF" "c\xE2\x80\xA6 \xFF";
  // Only the two ASCII spaces separate here. The invisible characters stay inside their tokens,
  // and the invalid FF byte forms a token of its own rather than being dropped.
  EXPECT_EQ(split_whitespace(text),
            (std::vector<std::string_view>{"a\xE2\x80\x8B" "b", "\xEF\xBB\xBF" "c\xE2\x80\xA6", "\xFF"}));
  EXPECT_TRUE(split_whitespace(" \t\r\n").empty());
  EXPECT_EQ(trim_whitespace(" \t\r\n"), "");
  EXPECT_EQ(trim_whitespace("x"), "x");
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equals_ignore_ascii_case("Git.Git", "git.GIT"));
  EXPECT_FALSE(equals_ignore_ascii_case("Git.Git", "Git.Git "));
  EXPECT_FALSE(equals_ignore_ascii_case("I", "\xC4\xB1"));     // dotless ı is not i
  EXPECT_FALSE(equals_ignore_ascii_case("\xC3\x96", "\xC3\xB6"));  // Ö and ö are not folded
  EXPECT_EQ(to_ascii_lower("OpenJS.NodeJS.LTS \xC3\x96"), "openjs.nodejs.lts \xC3\x96");
}

TEST(ExitCodeHex, EightUpperCaseDigits) {
  EXPECT_EQ(format_exit_code_hex(0), "0x00000000");
  EXPECT_EQ(format_exit_code_hex(255), "0x000000FF");
  EXPECT_EQ(format_exit_code_hex(0x8A150014u), "0x8A150014");
  // An exit code held as a signed number is cast first: -1978334967 plus 2^32 is 2316632329, which
  // is 8A150109 in hexadecimal.
  EXPECT_EQ(format_exit_code_hex(static_cast<std::uint32_t>(-1978334967)), "0x8A150109");
}

TEST(Clock, MillisecondsSince1970) {
  const std::uint64_t now = now_millis();
  EXPECT_GT(now, 1'600'000'000'000u);  // after 2020
  EXPECT_LT(now, 4'100'000'000'000u);  // before 2100: not seconds or microseconds
}

}  // namespace
}  // namespace vantora
