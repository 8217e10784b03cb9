#pragma once
// Regular-expression matchers on std::regex (ECMAScript). GoogleTest's own regex matchers fall back to
// a tiny syntax without character classes on Windows, where the test programs also run.
#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace vantora::test_support {

MATCHER_P(MatchesPattern, pattern, "matches the regular expression \"" + std::string(pattern) + "\"") {
  return std::regex_match(std::string(arg), std::regex(std::string(pattern)));
}

MATCHER_P(ContainsPattern, pattern, "contains the regular expression \"" + std::string(pattern) + "\"") {
  return std::regex_search(std::string(arg), std::regex(std::string(pattern)));
}

}  // namespace vantora::test_support
