// The link policy: the page names a link, the program picks the address; anything else is refused and
// never reaches the opener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/catalog.hpp"
#include "host/link_opener.hpp"

namespace vantora {
namespace {

// Runs `open_catalog_link` against an opener that stores addresses instead of launching anything,
// so each test can compare both the returned status and the exact list of addresses that got
// through. Expected licence addresses come from a freshly loaded catalogue, so they follow its
// data. A new opener for each case keeps the recorded list to one call. The last two tests check
// the addresses themselves: their form, and their equality with the web interface's JSON file.
class RecordingOpener final : public LinkOpener {
 public:
  Status open(std::string_view url) override {
    // Stored before `fail` is looked at, so a failing call still leaves its address in the list.
    opened.emplace_back(url);
    if (fail) return Error{*fail};
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> fail;
};

struct LinkCase {
  // Nothing here means a link without a tool id, which opens the package repository page; an empty
  // string is a different input and is refused.
  std::optional<std::string> tool_id;
  std::optional<std::string> opened;  // nothing: refused
};

TEST(CatalogLink, OpensOnlyTheAddressesTheProgramHolds) {
  Result<std::vector<Tool>> tools = load_catalog();
  ASSERT_TRUE(tools.ok()) << tools.error();
  const std::string git_licence = find_tool(tools.value(), "git")->licenseUrl;
  // The refused ids include near misses in case, a trailing space and a path prefix, so the lookup
  // has to match the whole id: "git" opens, "Git" and "git " do not.
  const std::vector<LinkCase> cases = {
      {std::nullopt, "https://github.com/microsoft/winget-pkgs"},
      {"flutter", "https://docs.flutter.dev/get-started/install/windows"},
      {"laravel", "https://laravel.com/docs/installation"},
      {"git", git_licence},
      {"Flutter", {}},
      {"LARAVEL", {}},
      {"Git", {}},
      {"", {}},
      {"git ", {}},
      {"https://example.org", {}},
      {"../git", {}},
      {"javascript:alert(1)", {}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.tool_id.value_or("<null>"));
    RecordingOpener opener;
    Status result = open_catalog_link(opener, c.tool_id);
    if (c.opened) {
      EXPECT_TRUE(result.ok());
      // Comparing the whole list also catches a second open of the same address.
      EXPECT_EQ(opener.opened, std::vector<std::string>{*c.opened});
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), "Katalog dışı bağlantı reddedildi.");
      EXPECT_TRUE(opener.opened.empty());
    }
  }
}

TEST(CatalogLink, EveryCatalogIdOpensExactlyItsLicencePage) {
  Result<std::vector<Tool>> tools = load_catalog();
  ASSERT_TRUE(tools.ok()) << tools.error();
  for (const Tool& tool : tools.value()) {
    RecordingOpener opener;
    ASSERT_TRUE(open_catalog_link(opener, tool.id).ok()) << tool.id;
    EXPECT_EQ(opener.opened, std::vector<std::string>{tool.licenseUrl}) << tool.id;
  }
}

// The system's own text ("Operation not supported") says nothing to the user on its own.
TEST(CatalogLink, TheOpenersFailureSaysWhatFailedBeforeTheSystemText) {
  RecordingOpener opener;
  opener.fail = "Operation not supported";
  Status result = open_catalog_link(opener, std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Bağlantı varsayılan tarayıcıda açılamadı. Sistem yanıtı: Operation not supported");
}

// The default handler receives these as they are: each must be a plain secure web address.
TEST(CatalogLink, EveryAddressIsHttpsWithoutSpacesOrQuotes) {
  Result<std::vector<Tool>> tools = load_catalog();
  ASSERT_TRUE(tools.ok()) << tools.error();
  std::vector<std::string> addresses = {std::string(winget_repository_url), std::string(flutter_guide_url),
                                        std::string(laravel_guide_url)};
  for (const Tool& tool : tools.value()) addresses.push_back(tool.licenseUrl);
  for (const std::string& address : addresses) {
    // With start position 0, `rfind` can match only at index 0, so this is a prefix test.
    EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
    EXPECT_EQ(address.find_first_of(" \t\r\n\"'`<>\\"), std::string::npos) << address;
  }
}

// The page routes a click to `open_catalog_link` only when its address equals ours.
TEST(CatalogLink, TheWebInterfaceHoldsTheSameThreeAddresses) {
  const std::filesystem::path links = std::filesystem::path(VANTORA_SOURCE_DIR) / "ui" / "src" / "lib" / "links.json";
  // A tree without the interface skips the test; when the file exists, `at` throws on a missing
  // key and the test fails.
  if (!std::filesystem::exists(links)) GTEST_SKIP() << "no web interface in this tree";
  std::ifstream in(links);
  nlohmann::json page = nlohmann::json::parse(in);
  EXPECT_EQ(page.at("wingetRepository"), winget_repository_url);
  EXPECT_EQ(page.at("flutterGuide"), flutter_guide_url);
  EXPECT_EQ(page.at("laravelGuide"), laravel_guide_url);
}

}  // namespace
}  // namespace vantora
