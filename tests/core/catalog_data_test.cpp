// Integrity of the embedded catalog text itself: the core, the web interface, profiles and icons all
// key on these ids and package ids, so an authoring slip here breaks every one of them at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/catalog.hpp"

namespace vantora {
namespace {

using nlohmann::ordered_json;

// The text is parsed once, on the first call, and every test then reads the same object. The
// ordered variant keeps members in the order they were written; with the plain json type, which
// sorts its keys, the byte comparison in the last test would fail. Text that does not parse throws
// in whichever test calls this.
const ordered_json& catalog() {
  static const ordered_json parsed = ordered_json::parse(embedded_catalog_json);
  return parsed;
}

// Each byte goes through unsigned char because tolower is undefined for negative values, which the
// bytes of Turkish letters become where char is signed.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Code points, not bytes: badges and labels may carry Turkish letters.
size_t utf8_length(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 and they are
  // skipped. The letter "ı" is stored as C4 B1: C4 counts, B1 does not, and the result is 1.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](unsigned char c) {
    return (c & 0xC0) != 0x80;
  }));
}

// One expected row; its members are compared with the JSON members of the same names.
struct ExpectedEntry {
  const char* id;
  const char* name;
  const char* packageId;
  const char* group;
};

// Identity of every entry in catalog order.
const std::vector<ExpectedEntry> kEntries = {
    {"vscode", "Visual Studio Code", "Microsoft.VisualStudioCode", "Web"},
    {"node", "Node.js", "OpenJS.NodeJS.LTS", "Backend"},
    {"git", "Git", "Git.Git", "DevOps"},
    {"python", "Python", "Python.Python.3.13", "Backend"},
    {"dotnet", ".NET SDK", "Microsoft.DotNet.SDK.10", "Backend"},
    {"terminal", "Windows Terminal", "Microsoft.WindowsTerminal", "DevOps"},
    {"github", "GitHub CLI", "GitHub.cli", "DevOps"},
    {"postman", "Postman", "Postman.Postman", "Backend"},
    {"dbeaver", "DBeaver Community", "DBeaver.DBeaver.Community", "Veritabanı"},
    {"powershell", "PowerShell", "Microsoft.PowerShell", "DevOps"},
    {"notepad", "Notepad++", "Notepad++.Notepad++", "Web"},
    {"java", "OpenJDK", "EclipseAdoptium.Temurin.21.JDK", "Backend"},
    {"docker", "Docker", "Docker.DockerDesktop", "DevOps"},
    {"android", "Android Studio", "Google.AndroidStudio", "Mobil"},
    {"mysql", "MySQL", "Oracle.MySQL", "Veritabanı"},
    {"xampp", "XAMPP", "ApacheFriends.Xampp.8.2", "Web"},
    {"php", "PHP", "PHP.PHP.8.4", "Backend"},
    {"ollama", "Ollama", "Ollama.Ollama", "Yapay zekâ"},
    {"lmstudio", "LM Studio", "ElementLabs.LMStudio", "Yapay zekâ"},
    {"jan", "Jan", "Jan.Jan", "Yapay zekâ"},
    {"claude", "Claude", "Anthropic.Claude", "Yapay zekâ"},
    {"claude-code", "Claude Code", "Anthropic.ClaudeCode", "Yapay zekâ"},
    {"codex-cli", "Codex CLI", "OpenAI.Codex", "Yapay zekâ"},
    {"cursor", "Cursor", "Anysphere.Cursor", "IDE"},
    {"windsurf", "Windsurf", "Codeium.Windsurf", "IDE"},
    {"intellij", "IntelliJ IDEA Community", "JetBrains.IntelliJIDEA.Community", "IDE"},
    {"pycharm", "PyCharm", "JetBrains.PyCharm", "IDE"},
    {"webstorm", "WebStorm", "JetBrains.WebStorm", "IDE"},
    {"rider", "Rider", "JetBrains.Rider", "IDE"},
    {"goland", "GoLand", "JetBrains.GoLand", "IDE"},
    {"rustrover", "RustRover", "JetBrains.RustRover", "IDE"},
    {"clion", "CLion", "JetBrains.CLion", "IDE"},
    {"phpstorm", "PhpStorm", "JetBrains.PhpStorm", "IDE"},
    {"datagrip", "DataGrip", "JetBrains.DataGrip", "Veritabanı"},
    {"sublime", "Sublime Text", "SublimeHQ.SublimeText.4", "IDE"},
    {"zed", "Zed", "ZedIndustries.Zed", "IDE"},
    {"uv", "uv", "astral-sh.uv", "CLI"},
    {"rust", "Rustup", "Rustlang.Rustup", "Backend"},
    {"go", "Go", "GoLang.Go", "Backend"},
    {"bun", "Bun", "Oven-sh.Bun", "Backend"},
    {"deno", "Deno", "DenoLand.Deno", "Backend"},
    {"azure", "Azure CLI", "Microsoft.AzureCLI", "CLI"},
    {"aws", "AWS CLI", "Amazon.AWSCLI", "CLI"},
    {"gcloud", "Google Cloud CLI", "Google.CloudSDK", "CLI"},
    {"kubectl", "kubectl", "Kubernetes.kubectl", "DevOps"},
    {"helm", "Helm", "Helm.Helm", "DevOps"},
    {"terraform", "Terraform", "Hashicorp.Terraform", "DevOps"},
    {"ripgrep", "ripgrep", "BurntSushi.ripgrep.MSVC", "CLI"},
    {"fd", "fd", "sharkdp.fd", "CLI"},
    {"bat", "bat", "sharkdp.bat", "CLI"},
    {"fzf", "fzf", "junegunn.fzf", "CLI"},
    {"jq", "jq", "jqlang.jq", "CLI"},
    {"cmake", "CMake", "Kitware.CMake", "CLI"},
    {"ninja", "Ninja", "Ninja-build.Ninja", "CLI"},
    {"sqlite", "SQLite", "SQLite.SQLite", "Veritabanı"},
    {"postgres", "PostgreSQL 17", "PostgreSQL.PostgreSQL.17", "Veritabanı"},
    {"mongodb", "MongoDB", "MongoDB.Server", "Veritabanı"},
    {"mongo-compass", "MongoDB Compass", "MongoDB.Compass.Full", "Veritabanı"},
    {"bruno", "Bruno", "Bruno.Bruno", "Backend"},
    {"insomnia", "Insomnia", "Insomnia.Insomnia", "Backend"},
    {"podman", "Podman", "RedHat.Podman", "DevOps"},
    {"wsl", "WSL", "Microsoft.WSL", "DevOps"},
    {"antigravity", "Antigravity", "Google.Antigravity", "IDE"},
    {"copilot-cli", "GitHub Copilot CLI", "GitHub.Copilot", "Yapay zekâ"},
    {"visualstudio", "Visual Studio Community", "Microsoft.VisualStudio.Community", "IDE"},
    {"github-desktop", "GitHub Desktop", "GitHub.GitHubDesktop", "DevOps"},
};

// The table and the JSON are walked side by side, so adding, removing or moving an entry means
// changing both, along with the two sizes and, at either end, the first or last id.
TEST(CatalogData, HoldsEveryEntryInCatalogOrder) {
  const auto& entries = catalog();
  ASSERT_TRUE(entries.is_array());
  // Both sizes are fatal checks: the loop is bounded by the table and indexes the JSON with the
  // same number, so a shorter catalog must not reach it.
  ASSERT_EQ(entries.size(), 66u);
  ASSERT_EQ(kEntries.size(), 66u);
  EXPECT_EQ(entries.front().at("id"), "vscode");
  EXPECT_EQ(entries.back().at("id"), "github-desktop");
  for (size_t i = 0; i < kEntries.size(); ++i) {
    // The trace counts from 1, so a failure at index 17 is reported as entry 18.
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    const auto& entry = entries[i];
    EXPECT_EQ(entry.at("id"), kEntries[i].id);
    EXPECT_EQ(entry.at("name"), kEntries[i].name);
    EXPECT_EQ(entry.at("packageId"), kEntries[i].packageId);
    EXPECT_EQ(entry.at("group"), kEntries[i].group);
  }
}

// Members are checked in both directions: each required one must be present with its type, and
// nothing outside the known names may appear.
TEST(CatalogData, EveryEntryHasEveryMemberWithItsType) {
  using Type = ordered_json::value_t;
  const std::vector<std::pair<const char*, Type>> members = {
      {"id", Type::string},          {"name", Type::string},       {"shortName", Type::string},
      {"description", Type::string}, {"category", Type::string},   {"publisher", Type::string},
      {"packageId", Type::string},   {"licenseUrl", Type::string}, {"color", Type::string},
      {"tags", Type::array},         {"group", Type::string},      {"packageAliases", Type::array},
      {"channelLabel", Type::string},
  };
  // The "featured" member is optional, so it is accepted here but left out of the required list;
  // the next test settles which entries carry it.
  std::set<std::string> known = {"featured"};
  for (const auto& [name, type] : members) known.insert(name);

  for (const auto& entry : catalog()) {
    SCOPED_TRACE(entry.value("id", std::string("<no id>")));
    ASSERT_TRUE(entry.is_object());
    for (const auto& [name, type] : members) {
      // A missing member ends the test here, since the at() calls that follow would throw on it.
      ASSERT_TRUE(entry.contains(name)) << name;
      EXPECT_EQ(entry.at(name).type(), type) << name;
      if (type == Type::string) {
        EXPECT_FALSE(entry.at(name).get<std::string>().empty()) << name;
      }
    }
    // This is the reverse check, which catches a misspelt optional member or a leftover one that
    // the loop above would never look at.
    for (const auto& [name, value] : entry.items()) EXPECT_TRUE(known.count(name)) << "unexpected " << name;
    for (const auto& tag : entry.at("tags")) EXPECT_TRUE(tag.is_string());
    for (const auto& alias : entry.at("packageAliases")) {
      ASSERT_TRUE(alias.is_object());
      // A size of two together with both named members below means that an alias holds exactly
      // packageId and label, with no room for a third.
      EXPECT_EQ(alias.size(), 2u);
      EXPECT_TRUE(alias.contains("packageId") && alias.at("packageId").is_string());
      EXPECT_TRUE(alias.contains("label") && alias.at("label").is_string());
    }
  }
}

TEST(CatalogData, OnlyTheFirstSixAreFeatured) {
  const auto& entries = catalog();
  // Entries after the sixth must leave the member out altogether; writing it as false fails too.
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].at("id").get<std::string>());
    if (i < 6) {
      ASSERT_TRUE(entries[i].contains("featured"));
      EXPECT_EQ(entries[i].at("featured"), true);
    } else {
      EXPECT_FALSE(entries[i].contains("featured"));
    }
  }
}

// A package id that appears twice would make two tools claim one installed package.
TEST(CatalogData, NoPackageIdAppearsTwiceIgnoringCase) {
  // Maps each lower-cased package id to the first tool that listed it.
  std::map<std::string, std::string> owner;
  for (const auto& entry : catalog()) {
    const auto id = entry.at("id").get<std::string>();
    // The main package and the aliases go into one list, so a clash is found between two tools and
    // also within a single tool.
    std::vector<std::string> packages = {entry.at("packageId").get<std::string>()};
    for (const auto& alias : entry.at("packageAliases")) packages.push_back(alias.at("packageId").get<std::string>());
    for (const auto& package : packages) {
      // On a clash emplace leaves the stored owner alone and returns an iterator to it, which is
      // how the message can name both tools.
      const auto [it, inserted] = owner.emplace(ascii_lower(package), id);
      EXPECT_TRUE(inserted) << package << " in " << id << " and " << it->second;
    }
  }
  // The 82 ids are 66 main packages plus 16 aliases: five for node, four for python, two each for
  // dotnet and java, and three for php.
  EXPECT_EQ(owner.size(), 82u);
}

// Unlike package ids, tool ids are compared with their case as written, in line with the exact
// lookup in find_tool.
TEST(CatalogData, ToolIdsAreUnique) {
  std::set<std::string> ids;
  for (const auto& entry : catalog()) EXPECT_TRUE(ids.insert(entry.at("id").get<std::string>()).second) << entry.at("id");
}

// Expected channels of one tool: the label of its main package, then its aliases as pairs of
// package id and label, in catalog order.
struct ChannelCase {
  const char* id;
  const char* mainLabel;
  std::vector<std::pair<const char*, const char*>> aliases;
};

// The table is exhaustive: a tool that is not in it must have no aliases, so giving a tool its
// first extra channel means adding a row here.
TEST(CatalogData, MultiChannelToolsListTheirChannelsInOrder) {
  const std::vector<ChannelCase> cases = {
      {"node",
       "LTS kanalı",
       {{"OpenJS.NodeJS.20", "Node.js 20"},
        {"OpenJS.NodeJS.22", "Node.js 22"},
        {"OpenJS.NodeJS.24", "Node.js 24"},
        {"OpenJS.NodeJS.26", "Node.js 26"},
        {"OpenJS.NodeJS", "Güncel kanal"}}},
      {"python",
       "Python 3.13",
       {{"Python.Python.3.10", "Python 3.10"},
        {"Python.Python.3.11", "Python 3.11"},
        {"Python.Python.3.12", "Python 3.12"},
        {"Python.Python.3.14", "Python 3.14"}}},
      {"dotnet", ".NET SDK 10", {{"Microsoft.DotNet.SDK.8", ".NET SDK 8"}, {"Microsoft.DotNet.SDK.9", ".NET SDK 9"}}},
      {"java",
       "OpenJDK 21",
       {{"EclipseAdoptium.Temurin.17.JDK", "OpenJDK 17"}, {"EclipseAdoptium.Temurin.25.JDK", "OpenJDK 25"}}},
      {"php", "PHP 8.4", {{"PHP.PHP.8.2", "PHP 8.2"}, {"PHP.PHP.8.3", "PHP 8.3"}, {"PHP.PHP.8.5", "PHP 8.5"}}},
  };
  // The map holds pointers into the vector above, which is const and outlives it, so they stay
  // valid for the whole test.
  std::map<std::string, const ChannelCase*> by_id;
  for (const auto& c : cases) by_id[c.id] = &c;

  for (const auto& entry : catalog()) {
    const auto id = entry.at("id").get<std::string>();
    SCOPED_TRACE(id);
    const auto& aliases = entry.at("packageAliases");
    const auto found = by_id.find(id);
    // A tool with one channel must carry the common default label and an empty alias list, not a
    // label of its own.
    if (found == by_id.end()) {
      EXPECT_EQ(entry.at("channelLabel"), "Varsayılan kanal");
      EXPECT_TRUE(aliases.empty());
      continue;
    }
    const ChannelCase& expected = *found->second;
    EXPECT_EQ(entry.at("channelLabel"), expected.mainLabel);
    // The lengths must agree before the loop indexes the expected list by the position of the
    // catalog's alias.
    ASSERT_EQ(aliases.size(), expected.aliases.size());
    for (size_t i = 0; i < aliases.size(); ++i) {
      EXPECT_EQ(aliases[i].at("packageId"), expected.aliases[i].first);
      EXPECT_EQ(aliases[i].at("label"), expected.aliases[i].second);
    }
  }
}

// From entry 18 on, search tags are derived: group, lower-case name, lower-case package id, then
// optional markers that the category tabs read.
TEST(CatalogData, DerivedTagsFollowGroupNameAndPackageId) {
  // These are the only extra tags allowed after the three derived ones. They may come in any
  // order, and an entry may have none.
  const std::set<std::string> markers = {"ide", "ai", "cli"};
  const auto& entries = catalog();
  // Index 17 is entry 18, ollama. Its tags must begin with "Yapay zekâ", "ollama" and
  // "ollama.ollama"; the 17 entries before it are free in their wording.
  for (size_t i = 17; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    SCOPED_TRACE(entry.at("id").get<std::string>());
    const auto tags = entry.at("tags").get<std::vector<std::string>>();
    // Fewer than three tags must stop the test, as the next lines index the first three directly.
    ASSERT_GE(tags.size(), 3u);
    // The group is compared as written, while name and package id are lower-cased first.
    EXPECT_EQ(tags[0], entry.at("group").get<std::string>());
    EXPECT_EQ(tags[1], ascii_lower(entry.at("name").get<std::string>()));
    EXPECT_EQ(tags[2], ascii_lower(entry.at("packageId").get<std::string>()));
    // The set is new for each entry and starts at the fourth tag, so a marker may recur between
    // entries but not within one.
    std::set<std::string> seen;
    for (size_t t = 3; t < tags.size(); ++t) {
      EXPECT_TRUE(markers.count(tags[t])) << tags[t];
      EXPECT_TRUE(seen.insert(tags[t]).second) << "repeated " << tags[t];
    }
  }
}

TEST(CatalogData, GroupsAndCategoriesComeFromTheirFixedSets) {
  // The counts add up to 66, the size of the catalog. Moving a tool to another group therefore
  // changes two numbers here as well as its row in the identity table.
  const std::map<std::string, size_t> group_counts = {
      {"IDE", 14}, {"Backend", 12}, {"DevOps", 11}, {"CLI", 11},
      {"Veritabanı", 7}, {"Yapay zekâ", 7}, {"Web", 3}, {"Mobil", 1},
  };
  // Categories are a separate set from groups, although some names occur in both. Only membership
  // is checked, so a category may be used any number of times.
  const std::set<std::string> categories = {"Editörler", "Runtime & SDK", "Sürüm kontrolü", "Veritabanı & API",
                                            "Terminal",  "Yapay zekâ",    "CLI"};
  std::map<std::string, size_t> seen_groups;
  for (const auto& entry : catalog()) {
    SCOPED_TRACE(entry.at("id").get<std::string>());
    ++seen_groups[entry.at("group").get<std::string>()];
    EXPECT_TRUE(categories.count(entry.at("category").get<std::string>())) << entry.at("category");
  }
  // Comparing whole maps also catches a group that is missing or new, because either one changes
  // the set of keys.
  EXPECT_EQ(seen_groups, group_counts);
}

TEST(CatalogData, ColoursAreHexAndSharedColoursKeepTheirCounts) {
  // The whole string must match: a hash and six lower-case digits, with no short form and no
  // capitals. One spelling per colour matters because the counts below are keyed on the text
  // itself.
  const std::regex hex_colour("#[0-9a-f]{6}");
  std::map<std::string, size_t> counts;
  for (const auto& entry : catalog()) {
    const auto colour = entry.at("color").get<std::string>();
    EXPECT_TRUE(std::regex_match(colour, hex_colour)) << entry.at("id") << ": " << colour;
    ++counts[colour];
  }
  EXPECT_EQ(catalog().front().at("color"), "#38a8ed");
  // Indexing the map with a colour nobody uses inserts a zero, so a vanished colour fails the
  // comparison instead of throwing. The three counts cover 49 of the 66 entries; the other 17 only
  // need to be valid hex.
  EXPECT_EQ(counts["#ed6b35"], 31u);
  EXPECT_EQ(counts["#378c86"], 11u);
  EXPECT_EQ(counts["#9471d7"], 7u);
}

TEST(CatalogData, DisplayTextsAreWellFormed) {
  // Requires https, a lower-case host with a dot, and a slash after it, so a bare host is refused.
  // Spaces, quotes and angle brackets are barred from the rest.
  const std::regex licence_url(R"(https://[a-z0-9.-]+\.[a-z]+/[^\s"<>]*)");
  std::set<std::string> descriptions;
  for (const auto& entry : catalog()) {
    SCOPED_TRACE(entry.at("id").get<std::string>());
    const auto short_name = entry.at("shortName").get<std::string>();
    // Badges are one to three code points long. Three Turkish letters of two bytes each still
    // pass, though a byte count would give 6.
    EXPECT_GE(utf8_length(short_name), 1u);
    EXPECT_LE(utf8_length(short_name), 3u) << short_name;

    const auto description = entry.at("description").get<std::string>();
    EXPECT_EQ(description.back(), '.') << description;
    EXPECT_EQ(description.find("  "), std::string::npos) << description;
    // The set lives outside the loop, so a description copied from any earlier entry is caught.
    EXPECT_TRUE(descriptions.insert(description).second) << "repeated: " << description;

    const auto url = entry.at("licenseUrl").get<std::string>();
    EXPECT_TRUE(std::regex_match(url, licence_url)) << url;
  }
  EXPECT_EQ(catalog().front().at("description"), "Her dil için hafif, güçlü ve genişletilebilir kod editörü.");
}

// The interface imports the very same file; its layout is fixed so both copies stay byte-equal and
// diffs stay readable.
TEST(CatalogData, TextIsTwoSpaceIndentedWithUnixLineEnds) {
  const std::string text(embedded_catalog_json);
  // The substr call below subtracts 2 from an unsigned size, which would wrap round on a shorter
  // text.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\t'), std::string::npos);
  // The text must end with exactly one line feed: a second one would make the last two bytes a
  // pair of line feeds.
  EXPECT_EQ(text.substr(text.size() - 2), "]\n");
  // Re-serialising with two-space indentation gives the same bytes: no odd spacing, no trailing
  // blanks, and no member written twice (a parse would keep only one of them).
  EXPECT_EQ(catalog().dump(2) + "\n", text);
}

}  // namespace
}  // namespace vantora
