/*
 * Checks the text parsers for WinGet's export file, its installed and upgrade tables, and the
 * version line of node.exe, on literal strings and without starting a process. Small builders make
 * the catalog side (tools and channels) and the expected records, and the samples of real output
 * are shared by several cases. The parameterised suites feed one case each to a parser and compare
 * the whole result, so order, spelling and absent versions all count. Throughout, ids match
 * without regard to ASCII case, but results carry the catalog's spelling.
 */
#include "core/winget_output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What WinGet prints before the first line when the source opens slowly, glued to the header.
const std::string spinner = "\r   -\r   \\\r   |\r   /\r" + std::string(120, ' ') + "\r";

// Ends each line with CR LF, the last one included, so a version in the last column is followed by
// a carriage return that the parser must not keep.
std::string crlf(std::vector<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Builds a tool with just the fields the parsers are tested on. The package id is the tool's own
// channel, and the aliases follow as further channels in the order given.
Tool make_tool(std::string id, std::string name, std::string package, std::vector<std::string> aliases = {}) {
  Tool tool;
  tool.id = std::move(id);
  tool.name = std::move(name);
  tool.packageId = std::move(package);
  for (std::string& alias : aliases) tool.packageAliases.push_back(PackageChannel{std::move(alias), "alias"});
  return tool;
}

// The second field stays empty because the expected installations hold nothing taken from it. The
// order of ids is the order in which results are expected.
std::vector<PackageChannel> channels(std::vector<std::string> ids) {
  std::vector<PackageChannel> list;
  for (std::string& id : ids) list.push_back(PackageChannel{std::move(id), ""});
  return list;
}

// The record both parsers of installed packages must produce: the last two fields are the same for
// every match, so a case varies only in id and version. A null version means the package is
// installed but no version was given.
Installation winget(std::string package, std::optional<std::string> version) {
  return Installation{std::move(package), std::move(version), "WinGet", false};
}

// ---- export file ------------------------------------------------------------------------------------

// The shape WinGet writes: tab-indented, members sorted, "Version" left out when empty.
const std::string real_export =
    "{\n"
    "\t\"$schema\" : \"https://aka.ms/winget-packages.schema.2.0.json\",\n"
    "\t\"CreationDate\" : \"2025-01-15T10:20:30.123-00:00\",\n"
    "\t\"Sources\" : \n\t[\n\t\t{\n\t\t\t\"Packages\" : \n\t\t\t[\n"
    "\t\t\t\t{\n\t\t\t\t\t\"PackageIdentifier\" : \"Git.Git\",\n\t\t\t\t\t\"Version\" : \"2.44.0\"\n\t\t\t\t},\n"
    "\t\t\t\t{\n\t\t\t\t\t\"PackageIdentifier\" : \"Microsoft.Edge\"\n\t\t\t\t}\n"
    "\t\t\t],\n\t\t\t\"SourceDetails\" : \n\t\t\t{\n"
    "\t\t\t\t\"Argument\" : \"https://cdn.winget.microsoft.com/cache\",\n"
    "\t\t\t\t\"Identifier\" : \"Microsoft.Winget.Source_8wekyb3d8bbwe\",\n"
    "\t\t\t\t\"Name\" : \"winget\",\n\t\t\t\t\"Type\" : \"Microsoft.PreIndexed.Package\"\n"
    "\t\t\t}\n\t\t}\n\t],\n"
    "\t\"WinGetVersion\" : \"1.9.25200\"\n}";

// One input with either the packages it yields or the error it stops with; packages is not
// compared when error is set.
struct ExportCase {
  std::string name;
  std::string bytes;
  std::vector<ExportedPackage> packages;
  std::string error;  // exact text; empty when the export reads
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on failure, where it
// would otherwise dump the bytes of the whole struct.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class ExportParsing : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportParsing, ReadsPackagesOrStopsAtTheFirstProblem) {
  const ExportCase& c = GetParam();
  Result<std::vector<ExportedPackage>> parsed = parse_export_json(c.bytes);
  if (c.error.empty()) {
    // Has to be an ASSERT: the next line dereferences the result, which holds a value only on
    // success.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, c.packages);
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

const std::string bom = "\xEF\xBB\xBF";

// Three rules show in these cases. A version that is not text counts as absent and is no error,
// while an identifier that is not text stops the read. Ids are not merged at this stage, so "A"
// and "a" both stay, in file order. One bad source discards everything read before it: the valid
// package "A" in the first source is lost once the second has no Packages array.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportParsing,
    ::testing::Values(
        ExportCase{"RealFormat", real_export, {{"Git.Git", "2.44.0"}, {"Microsoft.Edge", std::nullopt}}, ""},
        ExportCase{"SeveralByteOrderMarks", bom + bom + bom + real_export,
                   {{"Git.Git", "2.44.0"}, {"Microsoft.Edge", std::nullopt}}, ""},
        ExportCase{"EmptySources", R"({"Sources":[]})", {}, ""},
        ExportCase{"EmptyPackages", R"({"Sources":[{"Packages":[]},{"Packages":[]}]})", {}, ""},
        ExportCase{"VersionOfOtherTypesIsAbsent",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":"A","Version":3},{"PackageIdentifier":"B","Version":null}]}]})",
                   {{"A", std::nullopt}, {"B", std::nullopt}}, ""},
        ExportCase{"SourcesInFileOrder",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":"A","Version":"1"}]},{"Packages":[{"PackageIdentifier":"a","Version":"2"}]}]})",
                   {{"A", "1"}, {"a", "2"}}, ""},
        ExportCase{"NotUtf8", "{\"Sources\":[{\"Packages\":[{\"PackageIdentifier\":\"\xFF\"}]}]}", {},
                   "stream did not contain valid UTF-8"},
        ExportCase{"NoSources", R"({"WinGetVersion":"1.9"})", {}, "WinGet envanter biçimi tanınamadı."},
        ExportCase{"SourcesNotArray", R"({"Sources":{}})", {}, "WinGet envanter biçimi tanınamadı."},
        ExportCase{"TopLevelArray", R"([1,2])", {}, "WinGet envanter biçimi tanınamadı."},
        ExportCase{"SourceNotObject", R"({"Sources":[1]})", {}, "WinGet paket listesi okunamadı."},
        ExportCase{"PackagesNotArray", R"({"Sources":[{"Packages":{}}]})", {}, "WinGet paket listesi okunamadı."},
        ExportCase{"LaterSourceBrokenDiscardsEarlier",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":"A"}]},{"Name":"x"}]})", {},
                   "WinGet paket listesi okunamadı."},
        ExportCase{"PackageNotObject", R"({"Sources":[{"Packages":["Git.Git"]}]})", {},
                   "WinGet paket kimliği okunamadı."},
        ExportCase{"IdentifierNotText", R"({"Sources":[{"Packages":[{"PackageIdentifier":7}]}]})", {},
                   "WinGet paket kimliği okunamadı."},
        ExportCase{"IdentifierMissing", R"({"Sources":[{"Packages":[{"Version":"1.0"}]}]})", {},
                   "WinGet paket kimliği okunamadı."}),
    [](const auto& info) { return info.param.name; });

TEST(ExportParsingErrors, BrokenJsonGivesTheReadersDescription) {
  Result<std::vector<ExportedPackage>> parsed = parse_export_json("{\"Sources\": [");
  ASSERT_FALSE(parsed.ok());
  // Only a fragment is compared, since the rest of the message is the JSON reader's own wording.
  // Empty input, with or without a byte order mark, is an error too and not an empty inventory.
  EXPECT_THAT(parsed.error(), HasSubstr("parse error"));
  EXPECT_FALSE(parse_export_json("").ok());
  EXPECT_FALSE(parse_export_json(bom).ok());
}

TEST(MatchCatalogPackages, FirstPackagePerChannelInChannelOrderWithCatalogSpelling) {
  // The exported order differs from the channel order, and the LTS package appears twice in
  // different case. The first of the two has no version.
  std::vector<ExportedPackage> exported{{"openjs.nodejs", "22.1.0"},
                                        {"OPENJS.NODEJS.LTS", std::nullopt},
                                        {"OpenJS.NodeJS.LTS", "20.11.1"}};
  // The LTS channel takes the second exported row and so has no version, although the third row
  // matches its spelling exactly and has 20.11.1. The first match decides, not the best one.
  EXPECT_THAT(match_catalog_packages(channels({"OpenJS.NodeJS.LTS", "OpenJS.NodeJS"}), exported),
              ElementsAre(winget("OpenJS.NodeJS.LTS", std::nullopt), winget("OpenJS.NodeJS", "22.1.0")));
  EXPECT_THAT(match_catalog_packages(channels({"Git.Git"}), exported), IsEmpty());
  // Only ASCII letters fold: a dotless capital I is another id.
  EXPECT_THAT(match_catalog_packages(channels({"Git.Git"}), {{"G\xC4\xB0T.Git", "1"}}), IsEmpty());
}

// ---- installed-package table ------------------------------------------------------------------------

const std::string real_list = spinner + crlf({
    "Name                          Id                               Version          Available Source",
    "------------------------------------------------------------------------------------------------",
    "Git                           Git.Git                          2.44.0           2.45.1    winget",
    "Node.js                       OpenJS.NodeJS.LTS                < 20.11.1                  winget",
    "IntelliJ IDEA Community       JetBrains.IntelliJIDEA.Commu…    2024.1           2024.2    winget",
    "Python 3.12                   Python.Python.3.12               Unknown                    winget",
    "Microsoft Edge                Microsoft.Edge                   120.0.2210.91              winget",
});

TEST(TableSeparator, NeedsALineOfAtLeastEightHyphens) {
  EXPECT_TRUE(has_table_separator(real_list));
  // Blanks around the hyphens are ignored, and exactly eight are enough. The next two lines fail
  // for one hyphen too few and for text after the hyphens.
  EXPECT_TRUE(has_table_separator("Name Id\n   --------  \t\nGit Git.Git 1.0"));
  EXPECT_FALSE(has_table_separator("Name Id\n-------\nGit Git.Git 1.0\n"));
  EXPECT_FALSE(has_table_separator("Name Id\n-------- x\n"));
  EXPECT_FALSE(has_table_separator("No installed package found matching input criteria.\r\n"));
  EXPECT_FALSE(has_table_separator(""));
}

// The channels are plain ids here and go through channels() in the test; their order sets the
// order of the expected list.
struct TableCase {
  std::string name;
  std::vector<std::string> channels;
  std::string text;
  std::vector<Installation> expected;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class InventoryTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(InventoryTable, FindsTheFirstLineWithIdAndVersion) {
  const TableCase& c = GetParam();
  EXPECT_EQ(parse_inventory_lines(channels(c.channels), c.text), c.expected);
}

// A row matches when the id stands as a whole word with a version after it; a lone "<" or ">" is
// skipped. In IdLastOrOnlyBoundThenLaterRow the first line has nothing after the id and the second
// only a bound sign, so the third gives 2.1. The separator plays no part: a row above it is taken
// as well, which gives 9.9. When the name equals the id, the second occurrence is the id column,
// so 2.44.0 is read and not "Git.Git".
INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryTable,
    ::testing::Values(
        TableCase{"PlainRowWithCrLf", {"Git.Git"}, real_list, {winget("Git.Git", "2.44.0")}},
        TableCase{"BoundSignSkipped", {"OpenJS.NodeJS.LTS"}, real_list, {winget("OpenJS.NodeJS.LTS", "20.11.1")}},
        TableCase{"UnknownVersionIsAVersion", {"Python.Python.3.12"}, real_list,
                  {winget("Python.Python.3.12", "Unknown")}},
        TableCase{"TruncatedIdNeverMatches", {"JetBrains.IntelliJIDEA.Community"}, real_list, {}},
        TableCase{"LowerCaseRowKeepsCatalogSpelling", {"Git.Git"}, "git git.git 2.40.0\n",
                  {winget("Git.Git", "2.40.0")}},
        TableCase{"ChannelsInOrder", {"OpenJS.NodeJS.LTS", "Git.Git", "Nobody.Here"}, real_list,
                  {winget("OpenJS.NodeJS.LTS", "20.11.1"), winget("Git.Git", "2.44.0")}},
        TableCase{"IdLastOrOnlyBoundThenLaterRow", {"Git.Git"},
                  "Git.Git\nGit Git.Git <\nGit Git.Git > 2.1\n--------\n", {winget("Git.Git", "2.1")}},
        TableCase{"LinesAboveSeparatorSearched", {"Git.Git"}, "Git.Git 9.9\n--------\nGit Git.Git 1.0\n",
                  {winget("Git.Git", "9.9")}},
        TableCase{"SpinnerGluedToFirstRow", {"Git.Git"}, spinner + "Git Git.Git 2.44.0\r\n",
                  {winget("Git.Git", "2.44.0")}},
        TableCase{"LocalisedHeader", {"Git.Git"},
                  crlf({"Ad   Kimlik   Sürüm   Kullanılabilir", "--------------------------------",
                        "Git  Git.Git  2.44.0"}),
                  {winget("Git.Git", "2.44.0")}},
        TableCase{"NameEqualToIdReadsAfterTheIdColumn", {"Git.Git"}, "Git.Git Git.Git 2.44.0\n",
                  {winget("Git.Git", "2.44.0")}},
        TableCase{"UnicodeWhiteSpaceSeparates", {"Git.Git"}, "Git\u00A0Git.Git\u30002.44.0\n",
                  {winget("Git.Git", "2.44.0")}}),
    [](const auto& info) { return info.param.name; });

// ---- upgrade table ----------------------------------------------------------------------------------

std::vector<Tool> upgrade_catalog() {
  // The order git, node, python, ubi is the order expected of the results. Only node has an alias,
  // which lets the cases tell a tool's own package from a fallback.
  return {make_tool("git", "Git", "Git.Git"), make_tool("node", "Node.js", "OpenJS.NodeJS.LTS", {"OpenJS.NodeJS"}),
          make_tool("python", "Python", "Python.Python.3.12"), make_tool("ubi", "Ubisoft", "Ubisoft.Connect")};
}

// Arranged against the catalog: the Ubisoft row comes first though its tool is last, the alias row
// for node stands above the row of its own package, and Edge belongs to no tool. Python appears
// only in the second table, so parsing must go on past the summary line and the repeated header.
const std::string real_upgrade = spinner + crlf({
    "Name                 Id                  Version        Available      Source",
    "-----------------------------------------------------------------------------",
    "Ubisoft Connect      Ubisoft.Connect     < 175.1        175.2          winget",
    "Node.js              OpenJS.NodeJS       21.0.0         22.1.0         winget",
    "Node.js LTS          OpenJS.NodeJS.LTS   20.11.1        20.12.2        winget",
    "Git                  Git.Git             2.44.0         2.45.1         winget",
    "Microsoft Edge       Microsoft.Edge      120.0          121.0          winget",
    "5 upgrades available.",
    "",
    "The following packages have an upgrade available, but require explicit targeting for upgrade:",
    "Name                 Id                  Version        Available      Source",
    "-----------------------------------------------------------------------------",
    "Python 3.12          Python.Python.3.12  3.12.1         3.12.4         winget",
});

// The fields of each expected record are tool id, current version, available version and the
// package id that matched, in catalog spelling.
struct UpgradeCase {
  std::string name;
  std::string text;
  std::vector<UpdateRecord> expected;
};
void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.name; }

class UpgradeTable : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeTable, OneRecordPerToolInCatalogOrder) {
  const UpgradeCase& c = GetParam();
  // The catalog is built afresh for each case, so no case can affect another.
  EXPECT_EQ(parse_upgrade_table(upgrade_catalog(), c.text), c.expected);
}

// The current version may be any word, such as Unknown, but the available one must look like a
// version: "v2.45.1" passes, "V2.45.1" does not, and the search then goes on to the next row. In
// VersionWithBlanksGivesNothing the word after 262.834 is "Public", so the row is dropped and no
// wrong target version is reported. For node, the package's own row beats the alias row even when
// it comes later: 20.12.2 wins over 22.1.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeTable,
    ::testing::Values(
        UpgradeCase{"RealTableWithPinnedSecondTable",
                    real_upgrade,
                    {{"git", "2.44.0", "2.45.1", "Git.Git"},
                     {"node", "20.11.1", "20.12.2", "OpenJS.NodeJS.LTS"},
                     {"python", "3.12.1", "3.12.4", "Python.Python.3.12"},
                     {"ubi", "175.1", "175.2", "Ubisoft.Connect"}}},
        UpgradeCase{"LowerCaseIdKeepsCatalogSpelling", "Git git.git 2.44.0 2.45.1 winget\n",
                    {{"git", "2.44.0", "2.45.1", "Git.Git"}}},
        UpgradeCase{"WordAsCurrentVersion", "Git Git.Git Unknown 2.45.1\n", {{"git", "Unknown", "2.45.1", "Git.Git"}}},
        UpgradeCase{"LowerVAvailableAccepted", "Git Git.Git 2.44.0 v2.45.1\n", {{"git", "2.44.0", "v2.45.1", "Git.Git"}}},
        UpgradeCase{"UpperVRejectedLaterRowTaken", "Git Git.Git 2.44.0 V2.45.1\nGit Git.Git 2.44.0 2.45.2\n",
                    {{"git", "2.44.0", "2.45.2", "Git.Git"}}},
        UpgradeCase{"VersionWithBlanksGivesNothing", "JetBrains Git.Git 262.834 Public Preview 263.1\n", {}},
        UpgradeCase{"NameEqualToIdReadsAfterTheIdColumn", "Git.Git Git.Git 2.44.0 2.45.1 winget\n",
                    {{"git", "2.44.0", "2.45.1", "Git.Git"}}},
        UpgradeCase{"OnlyCurrentVersion", "Git Git.Git 2.44.0\n", {}},
        UpgradeCase{"AliasUsedWhenOwnPackageAbsent", "Node OpenJS.NodeJS 21.0.0 22.1.0\n",
                    {{"node", "21.0.0", "22.1.0", "OpenJS.NodeJS"}}},
        UpgradeCase{"NothingUpgradable", "No installed package found matching input criteria.\r\n", {}},
        UpgradeCase{"TruncatedId", "IntelliJ Git.G… 2.44.0 2.45.1\n", {}}),
    [](const auto& info) { return info.param.name; });

// ---- node.exe --version -----------------------------------------------------------------------------

TEST(NodeVersion, AcceptsOnlyThreeDigitGroups) {
  struct Case {
    std::string output;
    std::optional<std::string> expected;
  };
  // Surrounding blanks and any lower-case v at the start are removed, then exactly three groups of
  // digits must remain. "vv22.1.0" becomes 22.1.0. "1..2" passes because its middle group may be
  // empty. "v 20.11.1" fails because the blank after the v is not removed.
  const std::vector<Case> cases{
      {"v20.11.1\r\n", "20.11.1"}, {"  vv22.1.0 ", "22.1.0"}, {"1..2", "1..2"},      {"20.11", std::nullopt},
      {"v20.11.1-nightly", std::nullopt}, {"", std::nullopt}, {"V20.11.1", std::nullopt}, {"20.11.1.0", std::nullopt},
      {"v 20.11.1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(clean_node_version(c.output), c.expected) << c.output;
}

}  // namespace
}  // namespace vantora
