/*
 * Drives the registry that lives in a JSON file, on a host without a Windows registry. The fixture
 * gives a test a folder of its own; the test seeds the file as raw text or through the registry,
 * then checks what a read returns or what is left on disk. The last two tests go through
 * system_registry(), which finds its file by an environment variable or a default set in the
 * program. Both settings are process-wide, so those tests set and clear them themselves.
 */
#include "platform/registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

namespace vantora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* version_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* user_key = "HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\com.kestro.desktop";

class RegistryFile : public ::testing::Test {
 protected:
  // The process id and the test name keep test binaries that run side by side out of each other's
  // folder. The name of a parameterised test holds a slash, as in ReadsOnlyTextValues/text, so the
  // folder can be two levels deep and create_directories must make both.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) /
           ("vantora-registry-" + std::to_string(::getpid()) + "-" + info->name());
    // A process id can come round again, so what an earlier run left under the same name goes
    // first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Only the path is set: a test starts without a file until it calls write() or the registry
    // creates one.
    file_ = dir_ / "registry.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary, so it is flushed and closed when the statement ends and the
  // registry can read the whole text straight after.
  void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string read() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(RegistryFile, MissingFileKeyOrValueReadsAsMissing) {
  FileRegistry registry(file_);
  auto no_file = registry.read_string(version_key, "CurrentBuildNumber");
  ASSERT_TRUE(no_file.ok()) << no_file.error();
  EXPECT_FALSE(no_file->has_value());

  // The build number sits under another key, and the right key holds only another value, so a
  // lookup that matched just one of the two would wrongly succeed. In these raw strings the
  // doubled backslash is JSON's own escape for one.
  write(R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Other":{"CurrentBuildNumber":"1"},)"
        R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":{"ProductName":"x"}})");
  for (const char* name : {"CurrentBuildNumber", "Missing"}) {
    auto value = registry.read_string(version_key, name);
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_FALSE(value->has_value()) << name;
  }
  auto no_key = registry.read_string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nowhere", "ProductName");
  ASSERT_TRUE(no_key.ok());
  EXPECT_FALSE(no_key->has_value());
}

struct ValueCase {
  const char* name;
  // Spliced into the document as it stands, so a text value must bring its own quotes.
  std::string stored;  // JSON of the value
  // Compared only when is_error is false. An empty string means the value is there and empty,
  // which differs from no value.
  std::optional<std::string> text;
  bool is_error;
};

class RegistryValueTypes : public RegistryFile, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValueTypes, ReadsOnlyTextValues) {
  // The form the run script writes: the key as one member, values below it.
  write("{\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\":{\"CurrentBuildNumber\":" +
        GetParam().stored + "}}\n");
  auto value = FileRegistry(file_).read_string(version_key, "CurrentBuildNumber");
  if (GetParam().is_error) {
    ASSERT_FALSE(value.ok());
    EXPECT_THAT(value.error(), HasSubstr("CurrentBuildNumber"));
    return;
  }
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(*value, GetParam().text);
}

// An array of strings reads as one text with a line for each: ["22631","x"] gives "22631\nx". One
// element of another type spoils the whole array, and a bare number is refused even though its
// digits would make a valid build number.
INSTANTIATE_TEST_SUITE_P(
    Types, RegistryValueTypes,
    ::testing::Values(ValueCase{"text", "\"26100\"", "26100", false},
                      ValueCase{"empty_text", "\"\"", "", false},
                      ValueCase{"multi_string_one_per_line", "[\"22631\",\"x\"]", "22631\nx", false},
                      ValueCase{"number_is_another_type", "22631", std::nullopt, true},
                      ValueCase{"object_is_another_type", "{}", std::nullopt, true},
                      ValueCase{"mixed_array_is_another_type", "[\"1\",2]", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryFile, KeyAndValueNamesIgnoreCase) {
  write(R"({"hkey_local_machine\\software\\microsoft\\windows nt\\currentversion":{"currentbuildnumber":"22000"}})");
  auto value = FileRegistry(file_).read_string(version_key, "CurrentBuildNumber");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(*value, "22000");
}

TEST_F(RegistryFile, UnreadableFileIsAnErrorAndIsNeverOverwritten) {
  write("{not json");
  FileRegistry registry(file_);
  EXPECT_FALSE(registry.read_string(version_key, "CurrentBuildNumber").ok());
  // A write has to keep the file's other values, so it must fail when it cannot parse them;
  // starting again from an empty document would wipe them.
  EXPECT_FALSE(registry.write_string(user_key, "DisplayName", "Vantora").ok());
  EXPECT_EQ(read(), "{not json");
}

TEST_F(RegistryFile, WriteCreatesTheFileAndKeepsEverythingElse) {
  FileRegistry registry(file_);
  ASSERT_TRUE(registry.write_string(user_key, "DisplayName", "Vantora (yerel)").ok());
  ASSERT_TRUE(registry.write_string(version_key, "CurrentBuildNumber", "26100").ok());
  ASSERT_TRUE(registry.write_string(user_key, "IconUri", "C:\\icon.png").ok());
  // Overwrites the existing value under its stored spelling instead of adding a second one.
  ASSERT_TRUE(registry.write_string(user_key, "displayname", "Vantora").ok());

  auto stored = nlohmann::json::parse(read());
  // Parsed documents are compared, so member order and white space do not matter, but an extra
  // "displayname" member beside "DisplayName" would fail.
  EXPECT_EQ(stored, nlohmann::json::parse(R"({
    "HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\com.kestro.desktop":
        {"DisplayName": "Vantora", "IconUri": "C:\\icon.png"},
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {"CurrentBuildNumber": "26100"}})"));
  auto value = registry.read_string(user_key, "DisplayName");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "Vantora");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(RegistryFile, ConcurrentWritersLoseNoValue) {
  // One object is shared by four threads. A write changes one value in a file that holds them all,
  // so two that overlapped without a lock would each save a copy lacking the other's value.
  FileRegistry registry(file_);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(registry.write_string(user_key, "v" + std::to_string(t) + "_" + std::to_string(i), "x").ok());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  auto stored = nlohmann::json::parse(read());
  // 4 threads with 10 names each, v0_0 to v3_9, all different: 40 members if none was lost.
  EXPECT_EQ(stored[user_key].size(), 40u);
}

// Started outside the scripts and tests, nothing names the registry: the program's own file serves, so
// the identity can still be written.
TEST_F(RegistryFile, WithoutTheEnvironmentTheProgramsOwnFileServes) {
  ::unsetenv(std::string(registry_env_var).c_str());
  use_registry_file_by_default(file_);
  Status written = system_registry().write_string(user_key, "DisplayName", "Vantora");
  auto read = system_registry().read_string(user_key, "displayname");
  // Cleared before the first ASSERT, which returns on failure: later tests must not inherit a
  // default that points into a deleted folder.
  use_registry_file_by_default({});
  ASSERT_TRUE(written.ok()) << written.error();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "Vantora");
  // The local variable hides the fixture's read(), hence this->. The name keeps the spelling it
  // was written with, although the lookup above used lower case.
  EXPECT_THAT(this->read(), HasSubstr("\"DisplayName\": \"Vantora\""));
}

TEST_F(RegistryFile, SystemRegistryFollowsTheEnvironmentAtEachCall) {
  write(R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":{"CurrentBuildNumber":"19045"}})");
  ::unsetenv(std::string(registry_env_var).c_str());
  // With neither the variable nor a default file, a read finds the value missing while a write is
  // an error, since it has nowhere to go.
  auto unset = system_registry().read_string(version_key, "CurrentBuildNumber");
  ASSERT_TRUE(unset.ok());
  EXPECT_FALSE(unset->has_value());
  EXPECT_FALSE(system_registry().write_string(user_key, "DisplayName", "Vantora").ok());

  ::setenv(std::string(registry_env_var).c_str(), file_.c_str(), 1);
  // The variable was set after earlier calls in this same process, so a file chosen once and
  // remembered would miss it.
  auto set = system_registry().read_string(version_key, "CurrentBuildNumber");
  ::unsetenv(std::string(registry_env_var).c_str());
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(*set, "19045");
}

}  // namespace
}  // namespace vantora
