// The simulator's output against captures in WinGet's real shapes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/sim/sim_child.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora::test_support {
namespace {

// Binary mode keeps the carriage returns, so captures are compared byte for byte. A file that
// cannot be opened gives an empty string rather than an error, so a missing fixture shows up as a
// mismatch.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VANTORA_TEST_FIXTURES) / "winget" / name;
}

// Parses the fixture anew on each call, so a test can change its state without affecting another.
// A missing file reads as empty text, which the JSON parser rejects by throwing.
SimState machine() {
  return sim_state_from_json(nlohmann::json::parse(read_file(fixture("machine.json"))));
}

struct OutputCase {
  const char* name;
  bool legacy;
  std::vector<std::string> args;
  const char* expected_file;
  std::uint32_t code;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class SimOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(SimOutput, MatchesCapture) {
  const auto& c = GetParam();
  SimState state = machine();
  // Filled by position, so the values must follow the member order of the quirks, and set before
  // the simulator is built from the state.
  if (c.legacy) state.quirks = {true, 0, true, true};
  WingetSim sim(state);
  const ChildRun run = run_winget(c.args);
  // Only an expectation, so the exit code is still checked after a mismatch. The check after it
  // must be an assertion, because dereferencing an empty optional is undefined.
  EXPECT_EQ(run.out, read_file(fixture(c.expected_file)));
  ASSERT_TRUE(run.full_code.has_value());
  EXPECT_EQ(*run.full_code, c.code);
}

const std::vector<std::string> kList = {"list", "--source", "winget", "--disable-interactivity"};
const std::vector<std::string> kUpgrades = {"list", "--upgrade-available", "--source", "winget",
                                            "--disable-interactivity"};

// The lambda's result becomes part of the test name, so case names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Captures, SimOutput,
    ::testing::Values(
        OutputCase{"list", false, kList, "list.txt", 0},
        OutputCase{"upgrades", false, kUpgrades, "upgrade-list.txt", 0},
        OutputCase{"upgrades_legacy", true, kUpgrades, "upgrade-list-legacy.txt", 0},
        OutputCase{"versions", false,
                   {"show", "--id", "Git.Git", "--exact", "--source", "winget", "--versions", "--disable-interactivity"},
                   "show-versions.txt", 0},
        OutputCase{"scope_probe", false,
                   {"list", "--id", "Python.Python.3.12", "--exact", "--source", "winget", "--scope", "user",
                    "--disable-interactivity"},
                   "scope-probe.txt", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimExport, WritesTheExportFileWithoutBomAndWarnsAboutUncorrelatedPackages) {
  WingetSim sim(machine());
  const auto path = sim.dir() / "export.json";
  const ChildRun run = run_winget({"export", "--output", utf8(path), "--include-versions", "--source", "winget",
                                   "--disable-interactivity"});
  ASSERT_EQ(run.full_code, 0u);
  EXPECT_EQ(run.out, read_file(fixture("export-stdout.txt")));
  // Whatever creation time was written is replaced by one fixed value, so the rest can be compared
  // exactly. The pattern needs one space on each side of the colon.
  const std::string written = std::regex_replace(read_file(path), std::regex(R"("CreationDate" : "[^"]*")"),
                                                 R"("CreationDate" : "2025-01-15T10:20:30.000-00:00")");
  EXPECT_EQ(written, read_file(fixture("export.json")));
}

TEST(SimExport, LegacyByteOrderMarksPrecedeTheJson) {
  SimState state = machine();
  state.quirks.bom = 2;
  WingetSim sim(state);
  const auto path = sim.dir() / "export.json";
  const ChildRun run = run_winget({"export", "--output", utf8(path), "--include-versions", "--source", "winget",
                                   "--disable-interactivity"});
  ASSERT_EQ(run.full_code, 0u);
  const std::string written = read_file(path);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: two
  // marks of three bytes, then the brace. It must stop the test on failure, since substr(6) throws
  // on a text shorter than six bytes.
  ASSERT_EQ(written.rfind("\xEF\xBB\xBF\xEF\xBB\xBF{", 0), 0u);
  EXPECT_TRUE(nlohmann::json::parse(written.substr(6)).is_object());
}

TEST(SimExport, PackageWithoutVersionHasNoVersionMember) {
  WingetSim sim(machine());
  const auto path = sim.dir() / "export.json";
  ASSERT_EQ(run_winget({"export", "--output", utf8(path), "--include-versions", "--source", "winget",
                        "--disable-interactivity"})
                .full_code,
            0u);
  const auto doc = nlohmann::json::parse(read_file(path));
  const auto& packages = doc.at("Sources").at(0).at("Packages");
  auto python = std::find_if(packages.begin(), packages.end(),
                             [](const auto& p) { return p.at("PackageIdentifier") == "Python.Python.3.12"; });
  ASSERT_NE(python, packages.end());
  EXPECT_FALSE(python->contains("Version"));
  EXPECT_EQ(packages.size(), 7u);  // the uncorrelated package is not exported
}

TEST(SimTables, LegacyTruncationKeepsEveryLineBelow120ColumnsAndCutsTheId) {
  SimState state;
  state.quirks.truncate = true;
  // 7 + 130 = 137 characters, so the id alone is wider than the 119 columns a line may have.
  const std::string long_id = "Vendor." + std::string(130, 'A');
  state.installed = {sim_installed(long_id, "1.0"), sim_installed("Git.Git", "2.44.0")};
  WingetSim sim(state);
  const ChildRun run = run_winget(kList);
  ASSERT_EQ(run.full_code, 0u);
  std::istringstream lines(run.out);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    // getline removes the line feed only, so the carriage return is still there and must not count
    // towards the width.
    EXPECT_EQ(line.back(), '\r');
    line.pop_back();
    std::size_t width = 0;
    // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx). The ellipsis E2 80 A6 is
    // three bytes but adds one column.
    for (unsigned char ch : line) width += (ch & 0xC0) != 0x80;
    EXPECT_LE(width, 119u) << line;
    ++rows;
  }
  // Header, separator and one row for each of the two packages.
  EXPECT_EQ(rows, 4);
  EXPECT_NE(run.out.find("Vendor.AAAA"), std::string::npos);
  EXPECT_EQ(run.out.find(long_id), std::string::npos);
  EXPECT_NE(run.out.find("\xE2\x80\xA6"), std::string::npos);
}

TEST(SimTables, LegacyWidthsAreFixedByTheFirst50Rows) {
  SimState state;
  state.quirks.truncate = true;
  // The remainder keeps every id at six characters, Pkg.A0 to Pkg.A9. With i itself, ids from 10
  // on would have seven and widen the column.
  for (int i = 0; i < 50; ++i) state.installed.push_back(sim_installed("Pkg.A" + std::to_string(i % 10), "1.0", "machine", "P"));
  state.installed.push_back(sim_installed("JetBrains.IntelliJIDEA.Community", "2024.3", "machine", "P"));
  WingetSim sim(state);
  const ChildRun run = run_winget(kList);
  ASSERT_EQ(run.full_code, 0u);
  // The 51st id is cut to the six columns set before it: five letters and the ellipsis. P is
  // padded to the four columns of the Name header, plus one separating space.
  EXPECT_NE(run.out.find("P    JetBr\xE2\x80\xA6 2024.3\r\n"), std::string::npos) << run.out;
}

TEST(SimTables, EmptyColumnsAreDroppedWithTheirHeader) {
  SimState state;
  state.installed = {sim_installed("Git.Git", "2.45.1", "machine", "Git")};
  state.sourcePackages = {sim_source("Git.Git", {"2.45.1"})};
  WingetSim sim(state);
  const ChildRun run = run_winget(kList);
  // Widths are 4, 7 and 7 with a space between columns, so the separator has 4 + 1 + 7 + 1 + 7 =
  // 20 dashes. The source offers the installed version, so there is no upgrade to show.
  EXPECT_EQ(run.out,
            "Name Id      Version\r\n"
            "--------------------\r\n"
            "Git  Git.Git 2.45.1\r\n");
}

TEST(SimVersion, PrintsTheClientVersion) {
  SimState state;
  state.wingetVersion = "v1.10.340";
  WingetSim sim(state);
  const ChildRun run = run_winget({"--version"});
  EXPECT_EQ(run.out, "v1.10.340\r\n");
  EXPECT_EQ(run.full_code, 0u);
}

}  // namespace
}  // namespace vantora::test_support
