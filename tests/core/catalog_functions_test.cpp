/*
 * Checks how catalog text becomes tools and how a tool is narrowed to one package channel, first
 * on small handwritten inputs and then on the embedded catalog. Parsing yields either the full
 * list of tools or an error text that ends with a line and column; one bad entry refuses the whole
 * list. Tools are then found by id, listed with their channels, or copied with a single channel
 * selected. Lookup and selection compare ids exactly, so a difference in case or a stray space
 * counts as no match.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/catalog.hpp"
#include "tests/support/regex_matchers.hpp"

namespace vantora {
namespace {

using testing::HasSubstr;

// The refusal text is compared in full, so rewording it in the core means changing it here too.
constexpr const char* rejected = "Katalog dışı paket kanalı reddedildi.";

// The input mixes the accepted spellings: members in any order, unknown members with nested
// values, and entries or aliases written as plain arrays whose position decides the meaning.
TEST(CatalogParsing, ReadsTheSixMembersAndSkipsTheRest) {
  const Result<std::vector<Tool>> tools = parse_catalog(R"([
  {
    "tags": ["a", "b"], "featured": true, "color": "#ffffff", "extra": {"x": [1, null]},
    "id": "node", "name": "Node.js", "packageId": "OpenJS.NodeJS.LTS", "licenseUrl": "https://l",
    "packageAliases": [{"label": "Node.js 20", "packageId": "OpenJS.NodeJS.20"}, ["OpenJS.NodeJS", "Güncel kanal"]],
    "channelLabel": "LTS kanalı"
  },
  {"id": "bare", "name": "Bare", "packageId": "Bare.Bare", "licenseUrl": "https://b"},
  ["arr", "Array Form", "Arr.Arr", "https://a"]
]
)");
  ASSERT_TRUE(tools.ok()) << tools.error();
  ASSERT_EQ(tools->size(), 3u);
  // The first alias has its label before its packageId in the text, yet lands in the right fields,
  // because objects are read by name and only arrays by position.
  EXPECT_EQ(tools->at(0), (Tool{"node", "Node.js", "OpenJS.NodeJS.LTS", "https://l", "LTS kanalı",
                                {{"OpenJS.NodeJS.20", "Node.js 20"}, {"OpenJS.NodeJS", "Güncel kanal"}}}));
  // Absent channelLabel reads as empty text, absent packageAliases as no aliases.
  EXPECT_EQ(tools->at(1), (Tool{"bare", "Bare", "Bare.Bare", "https://b", "", {}}));
  // Four elements are enough for the array form, as the last two take their defaults; the error
  // table below shows that three are refused.
  EXPECT_EQ(tools->at(2), (Tool{"arr", "Array Form", "Arr.Arr", "https://a", "", {}}));
}

// One malformed catalog with two pieces of text that must both occur in the error: the kind of
// failure and the detail that pins down the place or the type.
struct CatalogErrorCase {
  const char* name;
  const char* text;
  const char* kind;
  const char* detail;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages.
void PrintTo(const CatalogErrorCase& c, std::ostream* os) { *os << c.name; }

class CatalogParsingErrors : public testing::TestWithParam<CatalogErrorCase> {};

TEST_P(CatalogParsingErrors, MakeTheWholeCatalogUnreadable) {
  const Result<std::vector<Tool>> tools = parse_catalog(GetParam().text);
  // The test must stop if parsing succeeds, since the checks below read the error.
  ASSERT_FALSE(tools.ok());
  EXPECT_THAT(tools.error(), HasSubstr(GetParam().kind));
  EXPECT_THAT(tools.error(), HasSubstr(GetParam().detail));
  // The pattern is anchored at the end, so the position has to be the last thing in every message.
  EXPECT_THAT(tools.error(), test_support::ContainsPattern(" at line [0-9]+ column [0-9]+$"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CatalogParsingErrors,
    testing::Values(
        CatalogErrorCase{"MissingLicenseUrl",
                         "[{\"id\":\"a\",\"name\":\"A\",\"packageId\":\"A.A\",\"licenseUrl\":\"u\"},\n"
                         " {\"id\":\"b\",\"name\":\"B\",\"packageId\":\"B.B\"}]",
                         "missing field", "`licenseUrl` at line 2"},
        CatalogErrorCase{"AliasWithoutLabel",
                         R"([{"id":"a","name":"A","packageId":"A.A","licenseUrl":"u","packageAliases":[{"packageId":"A.B"}]}])",
                         "missing field", "`label`"},
        CatalogErrorCase{"AliasOneElementArray",
                         R"([{"id":"a","name":"A","packageId":"A.A","licenseUrl":"u","packageAliases":[["A.B"]]}])",
                         "invalid length 1", "struct PackageChannel with 2 elements"},
        CatalogErrorCase{"AliasAsString",
                         R"([{"id":"a","name":"A","packageId":"A.A","licenseUrl":"u","packageAliases":["A.B"]}])",
                         "invalid type", "expected struct PackageChannel"},
        CatalogErrorCase{"DuplicateId", R"([{"id":"a","id":"b","name":"A","packageId":"A.A","licenseUrl":"u"}])",
                         "duplicate field", "`id`"},
        CatalogErrorCase{"ChannelLabelNull",
                         R"([{"id":"a","name":"A","packageId":"A.A","licenseUrl":"u","channelLabel":null}])",
                         "invalid type", "null"},
        CatalogErrorCase{"ArrayFormTooShort", R"([["a","A","A.A"]])", "invalid length 3",
                         "struct Tool with 6 elements"},
        CatalogErrorCase{"ArrayFormTooLong", R"([["a","A","A.A","u","",[],"x"]])", "invalid length 7",
                         "fewer elements in array"},
        CatalogErrorCase{"EntryAsNumber", "[1]", "invalid type", "expected struct Tool"},
        CatalogErrorCase{"NotAnArray", R"({"id":"a"})", "invalid type", "expected a sequence"},
        CatalogErrorCase{"TrailingComma", R"([{"id":"a","name":"A","packageId":"A.A","licenseUrl":"u"},])",
                         "syntax error", ""}),
    [](const testing::TestParamInfo<CatalogErrorCase>& info) { return std::string(info.param.name); });

// Reads a channel list on its own, with one object carrying an unknown member and one array pair.
// The reported length counts all elements present, 3 where 2 are wanted.
TEST(PackageChannelReading, ObjectAndArrayElements) {
  const auto channels = deserialize_package_channel(R"([{"packageId":"P.A","label":"A","x":1},["P.B","B"]])");
  ASSERT_TRUE(channels.ok()) << channels.error();
  EXPECT_EQ(*channels, (std::vector<PackageChannel>{{"P.A", "A"}, {"P.B", "B"}}));
  const auto too_long = deserialize_package_channel(R"([["P.A","A","extra"]])");
  ASSERT_FALSE(too_long.ok());
  EXPECT_THAT(too_long.error(), HasSubstr("invalid length 3, expected fewer elements in array"));
}

// Has three channels in all, the main package and two aliases, and is shared as a constant by the
// selection and lookup tests.
const Tool python{"python", "Python", "Python.Python.3.13", "https://python", "Python 3.13",
                  {{"Python.Python.3.10", "Python 3.10"}, {"Python.Python.3.12", "Python 3.12"}}};

// The result is a copy whose packageId is the chosen channel and whose alias list is empty, so it
// offers no further channel to select.
TEST(ChannelSelection, MainOrAliasChannelGivesSingleChannelCopy) {
  const Result<Tool> main = select_channel(python, "Python.Python.3.13");
  ASSERT_TRUE(main.ok());
  EXPECT_EQ(*main, (Tool{"python", "Python", "Python.Python.3.13", "https://python", "Python 3.13", {}}));

  const Result<Tool> alias = select_channel(python, "Python.Python.3.12");
  ASSERT_TRUE(alias.ok());
  // The copy keeps the main channel's label even when an alias was chosen.
  EXPECT_EQ(*alias, (Tool{"python", "Python", "Python.Python.3.12", "https://python", "Python 3.13", {}}));
}

TEST(ChannelSelection, RefusesAnythingButAnExactChannelId) {
  // The near misses differ from a real channel by case, a trailing space, a leading space or a
  // missing last part; Git.Git is a well-formed id that python does not list.
  for (const char* id : {"python.python.3.12", "Python.Python.3.12 ", " Python.Python.3.12", "Python.Python.3",
                         "", "Git.Git"}) {
    const Result<Tool> chosen = select_channel(python, id);
    ASSERT_FALSE(chosen.ok()) << id;
    EXPECT_EQ(chosen.error(), rejected);
  }
}

TEST(ToolLookup, FindsByExactId) {
  const std::vector<Tool> tools = {python, Tool{"git", "Git", "Git.Git", "u", "", {}}};
  // A null result must stop the test, because the next line dereferences it.
  ASSERT_NE(find_tool(tools, "git"), nullptr);
  EXPECT_EQ(find_tool(tools, "git")->packageId, "Git.Git");
  EXPECT_EQ(find_tool(tools, "Git"), nullptr);
  EXPECT_EQ(find_tool(tools, "missing"), nullptr);
  // A tool without aliases still has one channel, its own package, paired with the tool's
  // channelLabel.
  EXPECT_EQ(tool_channels(tools[1]), (std::vector<PackageChannel>{{"Git.Git", ""}}));
}

// ---- the embedded catalog ------------------------------------------------------------------------------

class EmbeddedCatalog : public testing::Test {
 protected:
  // Each test gets a freshly loaded catalog. A fatal failure here makes GoogleTest skip the test
  // body, so no test runs on an empty list.
  void SetUp() override {
    Result<std::vector<Tool>> loaded = load_catalog();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    tools = std::move(loaded).value();
  }
  // An unknown id is recorded as a failure and answered with a blank tool, which lets the calling
  // test carry on without a null pointer. That tool is static because a reference to it is
  // returned; any other result refers into the fixture's vector.
  const Tool& tool(std::string_view id) {
    const Tool* found = find_tool(tools, id);
    EXPECT_NE(found, nullptr) << id;
    static const Tool none;
    return found ? *found : none;
  }
  std::vector<Tool> tools;
};

TEST_F(EmbeddedCatalog, LoadsAllToolsInOrder) {
  ASSERT_EQ(tools.size(), 66u);
  EXPECT_EQ(tools.front().id, "vscode");
  EXPECT_EQ(tools.back().id, "github-desktop");
  // The parser accepts an entry without a channelLabel, so the rule that each embedded tool has
  // one is held here.
  for (const Tool& t : tools) {
    EXPECT_FALSE(t.name.empty()) << t.id;
    EXPECT_FALSE(t.packageId.empty()) << t.id;
    EXPECT_FALSE(t.licenseUrl.empty()) << t.id;
    EXPECT_FALSE(t.channelLabel.empty()) << t.id;
  }
}

TEST_F(EmbeddedCatalog, ChannelsOfSingleAndMultiChannelTools) {
  EXPECT_EQ(tool_channels(tool("vscode")),
            (std::vector<PackageChannel>{{"Microsoft.VisualStudioCode", "Varsayılan kanal"}}));
  // The main package comes first and the five aliases follow in catalog order, giving six
  // channels.
  EXPECT_EQ(tool_channels(tool("node")), (std::vector<PackageChannel>{{"OpenJS.NodeJS.LTS", "LTS kanalı"},
                                                                      {"OpenJS.NodeJS.20", "Node.js 20"},
                                                                      {"OpenJS.NodeJS.22", "Node.js 22"},
                                                                      {"OpenJS.NodeJS.24", "Node.js 24"},
                                                                      {"OpenJS.NodeJS.26", "Node.js 26"},
                                                                      {"OpenJS.NodeJS", "Güncel kanal"}}));
}

TEST_F(EmbeddedCatalog, SelectsOnlyTheToolsOwnChannels) {
  const Result<Tool> python312 = select_channel(tool("python"), "Python.Python.3.12");
  ASSERT_TRUE(python312.ok());
  EXPECT_EQ(python312->packageId, "Python.Python.3.12");
  // The label still reads 3.13 although package 3.12 was chosen, so it cannot be used to tell
  // which channel was selected.
  EXPECT_EQ(python312->channelLabel, "Python 3.13");
  EXPECT_TRUE(python312->packageAliases.empty());

  const Result<Tool> lower = select_channel(tool("python"), "python.python.3.12");
  ASSERT_FALSE(lower.ok());
  EXPECT_EQ(lower.error(), rejected);

  // GitHub.cli is in the catalog, but under another tool. Being known somewhere is not enough; the
  // channel must belong to the tool that was passed in.
  const Result<Tool> other_tool = select_channel(tool("git"), "GitHub.cli");
  ASSERT_FALSE(other_tool.ok());
  EXPECT_EQ(other_tool.error(), rejected);
}

}  // namespace
}  // namespace vantora
