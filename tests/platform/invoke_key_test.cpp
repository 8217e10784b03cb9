// The invoke key drawn on every start, and where it may appear.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/page_protocol.hpp"

namespace vantora {
namespace {

TEST(PageProtocol, InvokeKeysAreFreshAndOnlyTheBridgeHoldsThem) {
  std::string a = new_invoke_key();
  std::string b = new_invoke_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  // Only the bridge, in its own world, holds the key; the page's shim has none to show.
  EXPECT_NE(page_bridge_script(a).find("\"" + a + "\""), std::string::npos);
  const std::string shim = page_shim_script();
  EXPECT_NE(shim.find("__VANTORA__"), std::string::npos);
  EXPECT_FALSE(std::regex_search(shim, std::regex("[0-9a-f]{32}")));
}

}  // namespace
}  // namespace vantora
