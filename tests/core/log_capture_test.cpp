/*
 * Checks the path of an installer's output into the queue: sanitize_log_line cleans one line, and
 * pump_installer_log reads lines until the source ends, cleans them, adds them to the job with the
 * given id and saves the queue. The cleaning tests are a table of inputs and results. The pump
 * tests compare the job's logs in memory, and in two places the queue read back from the database.
 * The queue is shared state behind queue_mutex, which the last test puts to use with two readers
 * on one job.
 */
#include "core/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/queue_texts.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/queue_fakes.hpp"

namespace vantora {
namespace {

using testing_support::FakeApp;
using testing_support::ScriptedLines;
using testing_support::TempFolder;
using ::testing::ElementsAre;

// Stands in for the process environment. The lookup owns its map, so it stays valid after the
// argument is gone. A missing name gives nullopt, which differs from a name set to an empty value.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Counts pieces, not bytes: 2500 times "ş" is 5000 bytes in UTF-8.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct SanitizeCase {
  // Also the name of the test, so it may hold only letters, digits and underscores.
  std::string label;
  std::string input;
  std::map<std::string, std::string> env;
  std::string expected;
};

class LogCaptureSanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(LogCaptureSanitize, CleansLikeTheStoredLog) {
  const SanitizeCase& c = GetParam();
  EXPECT_EQ(sanitize_log_line(c.input, env_of(c.env)), c.expected);
}

// The other three folders lie inside USERPROFILE, so the order of replacement decides which name
// appears in the log.
const std::map<std::string, std::string> windows_folders = {
    {"USERPROFILE", "C:\\Users\\dev"},
    {"LOCALAPPDATA", "C:\\Users\\dev\\AppData\\Local"},
    {"APPDATA", "C:\\Users\\dev\\AppData\\Roaming"},
    {"TEMP", "C:\\Users\\dev\\AppData\\Local\\Temp"},
};

// Controls go first, then the line is cut to 2000 characters, then folders are replaced. The last
// case shows the order: 1995 x's plus "/home/dev/more" are cut after "/home", which then becomes
// %USERPROFILE%, so the result has 2008 characters and may exceed the limit. Of an escape sequence
// only the control character goes, which is why "[0m" stays. The split literals keep the following
// "b" from being read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogCaptureSanitize,
    ::testing::Values(
        SanitizeCase{"tab_kept_controls_dropped", "a\tb\x01\x1b[0mc\x7f\r", {}, "a\tb[0mc"},
        SanitizeCase{"c1_controls_dropped_format_chars_kept", "x\xc2\x85y\xc2\x9fz\xe2\x80\x8bw", {}, "xyz\xe2\x80\x8bw"},
        SanitizeCase{"progress_redraws_run_together", "  10%\r  55%\r 100%", {}, "  10%  55% 100%"},
        SanitizeCase{"cut_at_2000_characters", repeat("a", 5000), {}, repeat("a", 2000)},
        SanitizeCase{"cut_counts_characters_not_bytes", repeat("ş", 2500), {}, repeat("ş", 2000)},
        SanitizeCase{"cut_counts_after_dropping_controls", repeat("\x01", 100) + repeat("b", 2100), {},
                     repeat("b", 2000)},
        SanitizeCase{"invalid_bytes_become_replacement", "a\xfe" "b", {}, "a\xef\xbf\xbd" "b"},
        SanitizeCase{"profile_replaced_before_temp", "log C:\\Users\\dev\\AppData\\Local\\Temp\\setup.log",
                     windows_folders, "log %USERPROFILE%\\AppData\\Local\\Temp\\setup.log"},
        SanitizeCase{"local_app_data_without_profile", "C:\\Users\\dev\\AppData\\Local\\x\ttab",
                     {{"LOCALAPPDATA", "C:\\Users\\dev\\AppData\\Local"}}, "%LOCALAPPDATA%\\x\ttab"},
        SanitizeCase{"temp_outside_profile", "D:\\tmp\\a D:\\tmp\\b", {{"USERPROFILE", "C:\\Users\\dev"}, {"TEMP", "D:\\tmp"}},
                     "%TEMP%\\a %TEMP%\\b"},
        SanitizeCase{"empty_and_undecodable_values_skipped", "a\xc3\x28 b",
                     {{"USERPROFILE", ""}, {"APPDATA", "\xc3\x28"}}, "a\xef\xbf\xbd( b"},
        SanitizeCase{"replacement_applies_after_the_cut", repeat("x", 1995) + "/home/dev/more",
                     {{"USERPROFILE", "/home"}}, repeat("x", 1995) + "%USERPROFILE%"}),
    [](const ::testing::TestParamInfo<SanitizeCase>& info) { return info.param.label; });

class LogCapturePump : public ::testing::Test {
 protected:
  // Jobs are appended, so the first one added has index 0 in logs_of. The lock is released on
  // return, before a test starts the pump.
  void add_job(std::string id, std::vector<std::string> logs = {}) {
    Job job;
    job.id = std::move(id);
    job.toolId = "git";
    job.status = "installing";
    job.logs = std::move(logs);
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.jobs.push_back(std::move(job));
  }
  std::vector<std::string> logs_of(std::size_t index) { return app.queue().jobs.at(index).logs; }

  TempFolder folder;
  FakeApp app{folder.path()};
};

// Blankness is judged after cleaning: a tab with a control character and a lone no-break space are
// both dropped, so three of the seven lines remain.
TEST_F(LogCapturePump, StoresCleanedNonBlankLinesAndSavesEach) {
  add_job("1-0");
  ScriptedLines lines({"Found Git [Git.Git]\r", "   ", "\t\x01", "\xc2\xa0", "", "ok\tdone", "last without feed"});
  ASSERT_TRUE(pump_installer_log(app, "1-0", lines, env_of({})).ok());
  EXPECT_THAT(logs_of(0), ElementsAre("Found Git [Git.Git]", "ok\tdone", "last without feed"));
  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, app.queue());
}

// A new line pushes out one old entry once the log is full, and an overfull log is not trimmed
// back. The first job goes from 200 entries to 200 and loses "old 0"; the second starts with 201,
// takes two lines, loses "old 0" and "old 1" and stays at 201.
TEST_F(LogCapturePump, LimitDropsOneOldestEntryPerLine) {
  std::vector<std::string> full;
  for (int i = 0; i < 200; ++i) full.push_back("old " + std::to_string(i));
  add_job("1-0", full);
  std::vector<std::string> overfull = full;
  overfull.push_back("status message");  // the runner's messages are not limited
  add_job("1-1", overfull);

  ScriptedLines one({"new"});
  ASSERT_TRUE(pump_installer_log(app, "1-0", one, env_of({})).ok());
  ScriptedLines two({"new a", "new b"});
  ASSERT_TRUE(pump_installer_log(app, "1-1", two, env_of({})).ok());

  const std::vector<std::string> first = logs_of(0);
  ASSERT_EQ(first.size(), 200u);
  EXPECT_EQ(first.front(), "old 1");
  EXPECT_EQ(first.back(), "new");
  const std::vector<std::string> second = logs_of(1);
  ASSERT_EQ(second.size(), 201u);
  EXPECT_EQ(second.front(), "old 2");
  EXPECT_EQ(second.back(), "new b");
}

TEST_F(LogCapturePump, LineErrorsDoNotStopReadingAndTheLastOneIsReported) {
  add_job("1-0");
  ScriptedLines lines({"a", "b"});
  // No job has this id, so both lines are read and refused, and neither may turn up in job 1-0
  // later.
  Status missing = pump_installer_log(app, "9-9", lines, env_of({}));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), texts::job_not_found);

  // A database path that is a folder makes every save fail; the lines still reach memory.
  std::filesystem::create_directories(app.state().db_path);
  ScriptedLines more({"x", "y"});
  Status unsaved = pump_installer_log(app, "1-0", more, env_of({}));
  EXPECT_FALSE(unsaved.ok());
  EXPECT_THAT(logs_of(0), ElementsAre("x", "y"));
}

// Two errors occur here, the failed save and the failed read; the read error is the one returned.
TEST_F(LogCapturePump, ReadFailureEndsTheReaderWithItsOwnText) {
  add_job("1-0");
  std::filesystem::create_directories(app.state().db_path);  // the stored line fails first
  ScriptedLines lines({"before"}, std::string("Input/output error"));
  Status result = pump_installer_log(app, "1-0", lines, env_of({}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Input/output error");
  EXPECT_THAT(logs_of(0), ElementsAre("before"));
}

TEST(LogCaptureConcurrency, TwoReadersInterleaveWholeLinesIntoOneJob) {
  TempFolder folder;
  FakeApp app(folder.path());
  {
    Job job;
    job.id = "1-0";
    // The inner block ends the lock before the readers start, since they need the queue too.
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.jobs.push_back(job);
  }
  auto lines_for = [](std::string_view stream) {
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i) lines.push_back(std::string(stream) + " " + std::to_string(i));
    return lines;
  };
  ScriptedLines out(lines_for("out")), err(lines_for("err"));
  Status out_result, err_result;
  // Each thread has its own line source and its own status, and the statuses are read only after
  // both joins. The queue is all they share.
  std::thread out_reader([&] { out_result = pump_installer_log(app, "1-0", out, env_of({})); });
  std::thread err_reader([&] { err_result = pump_installer_log(app, "1-0", err, env_of({})); });
  out_reader.join();
  err_reader.join();
  ASSERT_TRUE(out_result.ok());
  ASSERT_TRUE(err_result.ok());

  const std::vector<std::string> logs = app.queue().jobs.at(0).logs;
  ASSERT_EQ(logs.size(), 200u);
  // Each stream's surviving lines keep their order and none is split or mixed.
  int last_out = -1, last_err = -1;
  for (const std::string& line : logs) {
    int& last = line.rfind("out ", 0) == 0 ? last_out : last_err;
    ASSERT_TRUE(line.rfind("out ", 0) == 0 || line.rfind("err ", 0) == 0) << line;
    const int number = std::stoi(line.substr(4));
    EXPECT_GT(number, last);
    last = number;
  }
  // The final line of a stream cannot be pushed out: at most 150 lines of the other stream can
  // follow it, fewer than the 200 that are kept.
  EXPECT_EQ(last_out, 149);
  EXPECT_EQ(last_err, 149);
  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->jobs.at(0).logs, logs);
}

}  // namespace
}  // namespace vantora
