/*
 * Checks that the record writers and readers agree on one exact JSON form, and that refused input
 * is described precisely. The writing tests build records in memory and compare the text with
 * literals or stored fixtures; the reading tests start from text and check the fields or the error
 * message. Error cases sit in one table whose rows choose a reader, and a shared check looks at
 * the kind, the detail and the position. Two tests run both directions: stored bytes through a
 * snapshot and back, and a built snapshot through text and back.
 */
#include "core/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/regex_matchers.hpp"

namespace vantora {
namespace {

using testing::HasSubstr;

// Opens the file in binary mode so that Windows does not turn line ends into other bytes, which
// would break the exact comparisons. A file that cannot be opened is reported by name without
// stopping the test; the result is then an empty string, so the caller's own check fails as well.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VANTORA_TEST_FIXTURES) + "/records/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets only the members without a useful default. The exit code, reboot flag, action and the three
// optional texts stay as Job initialises them, and the expected text in
// EmptyRecordsWriteEveryMember depends on those defaults. The message holds non-ASCII letters so
// that tests using it also cover UTF-8 being written unescaped.
Job sample_job() {
  Job job;
  job.id = "job-1";
  job.toolId = "git";
  job.status = std::string(job_status::queued);
  job.message = "Sırada";
  job.createdAt = 1700000000000;
  return job;
}

// ---- writing -------------------------------------------------------------------------------------------

TEST(RecordWriting, SnapshotRoundTripsByteForByte) {
  // The fixture has to be in exactly the form the writer produces: same member order, no extra
  // spaces and no newline at the end, because the last check compares whole strings.
  const std::string stored = fixture("snapshot.json");
  const Result<Snapshot> snapshot = deserialize_snapshot(stored);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  ASSERT_EQ(snapshot->jobs.size(), 3u);
  // This is 0x8A150109 read as a signed 32-bit number: 2316632329 - 4294967296 = -1978334967.
  EXPECT_EQ(snapshot->jobs[1].exitCode, -1978334967);
  // The largest 64-bit value shows whether a number was passed through a signed integer or a
  // double on the way; a double would round it to 2^64.
  EXPECT_EQ(snapshot->jobs[1].createdAt, UINT64_MAX);
  EXPECT_EQ(snapshot->jobs[1].action, JobAction::uninstall);
  // The escape character 0x1B may not stand raw inside a JSON string, so this log line also
  // exercises escaping in both directions.
  EXPECT_EQ(snapshot->jobs[0].logs[2], "\x1b[0m control");

  const Result<std::string> written = serialize_snapshot(*snapshot);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, stored);
}

TEST(RecordWriting, ExitCodeIsNullPlainOrSigned) {
  struct Case {
    std::optional<std::int32_t> exit_code;
    const char* member;
  };
  // The comma at the end of each expected member is part of the check: without it, 3010 would also
  // match a longer number such as 30100. The cast in the third case wraps a value above INT32_MAX
  // to its negative counterpart with the same 32 bits.
  for (const Case& c : {Case{std::nullopt, "\"exitCode\":null,"}, Case{3010, "\"exitCode\":3010,"},
                        Case{static_cast<std::int32_t>(0x8A150109u), "\"exitCode\":-1978334967,"}}) {
    Snapshot snapshot;
    snapshot.jobs.push_back(sample_job());
    snapshot.jobs.back().exitCode = c.exit_code;
    const Result<std::string> written = serialize_snapshot(snapshot);
    ASSERT_TRUE(written.ok());
    EXPECT_THAT(*written, HasSubstr(c.member));
  }
}

TEST(RecordWriting, EmptyRecordsWriteEveryMember) {
  // Absent optional values are written as null and empty lists as [], so a reader finds the same
  // set of members whatever the record holds. The literals also fix the member order.
  EXPECT_EQ(serialize_snapshot(Snapshot{}).value(), R"({"jobs":[],"active":false,"cancelRequested":false})");
  EXPECT_EQ(serialize_update_status(UpdateStatus{}).value(),
            R"({"updates":[],"checkedAt":null,"checking":false,"error":null,"notificationError":null})");
  EXPECT_EQ(serialize_update_records({}).value(), "[]");
  EXPECT_EQ(serialize_detections({}).value(), "[]");

  Snapshot one;
  one.jobs.push_back(sample_job());
  // A job with nothing optional set still writes its twelve members, with the defaults null, false
  // and install spelled out.
  EXPECT_EQ(serialize_snapshot(one).value(),
            R"({"jobs":[{"id":"job-1","toolId":"git","status":"queued","message":"Sırada","logs":[],)"
            R"("createdAt":1700000000000,"exitCode":null,"rebootRequired":false,"action":"install",)"
            R"("targetVersion":null,"packageId":null,"dependsOn":null}],"active":false,"cancelRequested":false})");
}

TEST(RecordWriting, UpdateStatusDetectionsAndSystemInfoMatchFixtures) {
  UpdateStatus status;
  status.updates = {{"git", "2.44.0", "2.45.1", "Git.Git"}, {"node", "20.11.0", "20.15.1", "OpenJS.NodeJS.20"}};
  status.checkedAt = 1700000123456;
  status.error = "WinGet başlatılamadı: bulunamadı";
  EXPECT_EQ(serialize_update_status(status).value(), fixture("update_status.json"));

  // The list written alone must appear unchanged inside the fixture of the whole status. That ties
  // both writers to one form for a record, so a change to the list form alone fails here.
  const std::string records = serialize_update_records(status.updates).value();
  EXPECT_EQ(records.front(), '[');
  EXPECT_THAT(fixture("update_status.json"), HasSubstr(records));

  // The two detections have opposite shapes. This one has a version, a package id and two
  // installations, the second without an id, and its last optional is empty; the git one below has
  // no version, id or installation but carries a text there.
  Detection node{"node", std::string(detection_status::installed), "20.11.0", "OpenJS.NodeJS.20",
                 {{"OpenJS.NodeJS.20", "20.11.0", "WinGet", true},
                  {std::nullopt, "22.3.0", "PATH · node --version", false}},
                 std::nullopt};
  Detection git{"git", std::string(detection_status::unknown), std::nullopt, std::nullopt, {},
                "WinGet envanteri okunamadı"};
  EXPECT_EQ(serialize_detections({node, git}).value(), fixture("detections.json"));

  EXPECT_EQ(serialize_system_info(SystemInfo{"Windows 11", "x86_64", std::nullopt, true}).value(),
            fixture("system_info.json"));
}

TEST(RecordWriting, InvalidUtf8IsReplacedNotFatal) {
  Snapshot snapshot;
  snapshot.jobs.push_back(sample_job());
  // The byte 0xFF can never occur in valid UTF-8. The expected bytes EF BF BD are the replacement
  // character U+FFFD, so one damaged byte in a log changes that byte and does not stop the
  // snapshot from being written. The space after \xFF matters in the source too: a hex escape
  // takes as many hex digits as follow, and the b of "byte" is one.
  snapshot.jobs.back().logs = {"bad \xFF byte"};
  const Result<std::string> written = serialize_snapshot(snapshot);
  ASSERT_TRUE(written.ok());
  EXPECT_THAT(*written, HasSubstr("\"bad \xEF\xBF\xBD byte\""));
}

// ---- reading -------------------------------------------------------------------------------------------

TEST(RecordReading, LegacyJobReadsAsInstallAndIsWrittenWithAllMembers) {
  // Reading fills the four members checked below with install or nothing, while the exit code
  // keeps its stored value. The result is compared with a separate fixture because this input is
  // not expected to come back unchanged.
  const Result<Snapshot> snapshot = deserialize_snapshot(fixture("legacy_snapshot.json"));
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  const Job& job = snapshot->jobs.at(0);
  EXPECT_EQ(job.action, JobAction::install);
  EXPECT_EQ(job.targetVersion, std::nullopt);
  EXPECT_EQ(job.packageId, std::nullopt);
  EXPECT_EQ(job.dependsOn, std::nullopt);
  EXPECT_EQ(job.exitCode, 3010);
  // Members from a newer program are skipped on reading and gone after the next write.
  EXPECT_EQ(serialize_snapshot(*snapshot).value(), fixture("legacy_snapshot_rewritten.json"));
}

TEST(RecordReading, ArrayFormsAndSurroundingWhiteSpace) {
  // A record may also be an array whose positions stand for its members: here jobs, active,
  // cancelRequested. The inner job stops after its eighth element, rebootRequired, so action and
  // the members after it take their defaults. Blanks, tabs and line ends around the value are
  // ignored.
  const Result<Snapshot> as_array = deserialize_snapshot(
      " \n\t[[[\"j\",\"git\",\"queued\",\"m\",[],5,null,false]],true,false]\r\n ");
  ASSERT_TRUE(as_array.ok()) << as_array.error();
  EXPECT_TRUE(as_array->active);
  ASSERT_EQ(as_array->jobs.size(), 1u);
  EXPECT_EQ(as_array->jobs[0].action, JobAction::install);
  EXPECT_EQ(as_array->jobs[0].exitCode, std::nullopt);

  const Result<Job> full = deserialize_job(
      R"(["j","git","installing","m",["a"],5,-1,true,"upgrade","2.0","Git.Git","j0"])");
  ASSERT_TRUE(full.ok()) << full.error();
  // The inner parentheses are needed because the preprocessor would otherwise split the macro
  // arguments at the commas between the braces.
  EXPECT_EQ(*full, (Job{"j", "git", "installing", "m", {"a"}, 5, -1, true, JobAction::upgrade, "2.0", "Git.Git",
                        "j0"}));

  // The optional tail can end at any point tried here: eight, nine or twelve elements are
  // accepted. Seven is refused in the error table, since rebootRequired would then be missing.
  const Result<Job> nine = deserialize_job(R"(["j","git","queued","m",[],5,null,false,"uninstall"])");
  ASSERT_TRUE(nine.ok()) << nine.error();
  EXPECT_EQ(nine->action, JobAction::uninstall);
  EXPECT_EQ(nine->packageId, std::nullopt);
}

TEST(RecordReading, ObjectMembersInAnyOrderAndExtremeNumbers) {
  // The members come in the reverse of the written order, so the reader has to go by name. The
  // numbers are the lower limit of the exit code and the upper limit of the creation time; one
  // step beyond either is an error in the table below.
  const Result<Job> job = deserialize_job(
      R"({"dependsOn":null,"rebootRequired":true,"exitCode":-2147483648,"createdAt":18446744073709551615,)"
      R"("logs":[],"message":"","status":"x","toolId":"t","id":"i","action":"uninstall"})");
  ASSERT_TRUE(job.ok()) << job.error();
  EXPECT_EQ(job->exitCode, INT32_MIN);
  EXPECT_EQ(job->createdAt, UINT64_MAX);
  EXPECT_EQ(job->status, "x");  // status is not checked against the known values
}

// One row of the error table. The texts are plain pointers, so they must outlive the test run,
// which string literals do. An empty detail matches any message and leaves just the kind and the
// position to be checked.
struct ReaderErrorCase {
  const char* name;
  enum Reader { snapshot, job, action, replacement } reader;
  const char* text;
  const char* kind;      // the error kind that must be named
  const char* detail;    // further text the message must carry (field name, description, value)
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReaderErrorCase& c, std::ostream* os) { *os << c.name; }

class RecordReaderErrors : public testing::TestWithParam<ReaderErrorCase> {};

// Brings four readers with different result types down to one string. Wrongly accepted text gives
// a marker instead of a call to error() on a successful result; the marker contains neither an
// error kind nor a position, so the caller's checks fail and show it.
std::string read_error(const ReaderErrorCase& c) {
  switch (c.reader) {
    case ReaderErrorCase::snapshot: {
      auto r = deserialize_snapshot(c.text);
      return r.ok() ? "<accepted>" : r.error();
    }
    case ReaderErrorCase::job: {
      auto r = deserialize_job(c.text);
      return r.ok() ? "<accepted>" : r.error();
    }
    case ReaderErrorCase::action: {
      auto r = deserialize_job_action(c.text);
      return r.ok() ? "<accepted>" : r.error();
    }
    case ReaderErrorCase::replacement: {
      auto r = deserialize_version_replacement(c.text);
      return r.ok() ? "<accepted>" : r.error();
    }
  }
  // Reached only if the reader value is none of the four enumerators, since each case above
  // returns.
  return "<no reader>";
}

TEST_P(RecordReaderErrors, NamesKindAndPosition) {
  const std::string error = read_error(GetParam());
  EXPECT_THAT(error, HasSubstr(GetParam().kind));
  EXPECT_THAT(error, HasSubstr(GetParam().detail));
  // The closing $ requires the position to be the very end of the message, so text added after the
  // column number would fail the whole table.
  EXPECT_THAT(error, test_support::ContainsPattern(" at line [0-9]+ column [0-9]+$"));
}

// A complete job object without its closing brace, for building cases.
#define JOB_HEAD R"({"id":"j","toolId":"t","status":"queued","message":"m","logs":[],"createdAt":1,"rebootRequired":false)"

// JOB_HEAD joins the literal after it: JOB_HEAD R"(,"id":"k"})" becomes a complete job with id
// given twice. Limits are tested one step outside: 2147483648 and -2147483649 are integers that do
// not fit the exit code and give "invalid value", as -1 does for createdAt, whereas
// 18446744073709551616 is above the 64-bit range and is reported like the fraction 1.5, as
// "invalid type". The lambda turns each name into part of the test name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordReaderErrors,
    testing::Values(
        ReaderErrorCase{"JobWithoutLogs", ReaderErrorCase::snapshot,
                        R"({"jobs":[{"id":"j","toolId":"t","status":"s","message":"m","createdAt":1,"rebootRequired":false}],"active":false,"cancelRequested":false})",
                        "missing field", "`logs`"},
        ReaderErrorCase{"JobWithoutRebootRequired", ReaderErrorCase::snapshot,
                        R"({"jobs":[{"id":"j","toolId":"t","status":"s","message":"m","logs":[],"createdAt":1}],"active":false,"cancelRequested":false})",
                        "missing field", "`rebootRequired`"},
        ReaderErrorCase{"SnapshotWithoutCancelRequested", ReaderErrorCase::snapshot, R"({"jobs":[],"active":false})",
                        "missing field", "`cancelRequested`"},
        ReaderErrorCase{"DuplicateDeclaredMember", ReaderErrorCase::snapshot,
                        R"({"jobs":[],"active":false,"active":true,"cancelRequested":false})", "duplicate field",
                        "`active`"},
        ReaderErrorCase{"DuplicateInsideJob", ReaderErrorCase::job, JOB_HEAD R"(,"id":"k"})", "duplicate field",
                        "`id`"},
        ReaderErrorCase{"SnapshotTwoElementArray", ReaderErrorCase::snapshot, "[[],false]", "invalid length 2",
                        "struct Snapshot with 3 elements"},
        ReaderErrorCase{"SnapshotFourElementArray", ReaderErrorCase::snapshot, "[[],false,false,1]",
                        "invalid length 4", "fewer elements in array"},
        ReaderErrorCase{"JobSevenElementArray", ReaderErrorCase::job, R"(["j","t","s","m",[],1,null])",
                        "invalid length 7", "struct Job with 12 elements"},
        ReaderErrorCase{"JobThirteenElementArray", ReaderErrorCase::job,
                        R"(["j","t","s","m",[],1,null,false,"install",null,null,null,"x"])", "invalid length 13",
                        "fewer elements in array"},
        ReaderErrorCase{"SnapshotAsString", ReaderErrorCase::snapshot, R"("queue")", "invalid type",
                        "expected struct Snapshot"},
        ReaderErrorCase{"JobAsNumber", ReaderErrorCase::snapshot,
                        R"({"jobs":[7],"active":false,"cancelRequested":false})", "invalid type", "expected struct Job"},
        ReaderErrorCase{"ActionNull", ReaderErrorCase::job, JOB_HEAD R"(,"action":null})", "invalid type", "null"},
        ReaderErrorCase{"ActionWrongCase", ReaderErrorCase::job, JOB_HEAD R"(,"action":"Install"})", "unknown variant",
                        "`install`, `upgrade`, `uninstall`"},
        ReaderErrorCase{"LogsNotStrings", ReaderErrorCase::job,
                        R"({"id":"j","toolId":"t","status":"s","message":"m","logs":[1],"createdAt":1,"rebootRequired":false})",
                        "invalid type", "expected a string"},
        ReaderErrorCase{"RebootRequiredAsNumber", ReaderErrorCase::job,
                        R"({"id":"j","toolId":"t","status":"s","message":"m","logs":[],"createdAt":1,"rebootRequired":0})",
                        "invalid type", "expected a boolean"},
        ReaderErrorCase{"IdNull", ReaderErrorCase::job,
                        R"({"id":null,"toolId":"t","status":"s","message":"m","logs":[],"createdAt":1,"rebootRequired":false})",
                        "invalid type", "null"},
        ReaderErrorCase{"CreatedAtNegative", ReaderErrorCase::job,
                        R"({"id":"j","toolId":"t","status":"s","message":"m","logs":[],"createdAt":-1,"rebootRequired":false})",
                        "invalid value", "u64"},
        ReaderErrorCase{"CreatedAtFraction", ReaderErrorCase::job,
                        R"({"id":"j","toolId":"t","status":"s","message":"m","logs":[],"createdAt":1.5,"rebootRequired":false})",
                        "invalid type", "u64"},
        ReaderErrorCase{"CreatedAtAboveU64", ReaderErrorCase::job,
                        R"({"id":"j","toolId":"t","status":"s","message":"m","logs":[],"createdAt":18446744073709551616,"rebootRequired":false})",
                        "invalid type", "u64"},
        ReaderErrorCase{"ExitCodeAboveI32", ReaderErrorCase::job, JOB_HEAD R"(,"exitCode":2147483648})",
                        "invalid value", "i32"},
        ReaderErrorCase{"ExitCodeBelowI32", ReaderErrorCase::job, JOB_HEAD R"(,"exitCode":-2147483649})",
                        "invalid value", "i32"},
        ReaderErrorCase{"TargetVersionNumber", ReaderErrorCase::job, JOB_HEAD R"(,"targetVersion":3})",
                        "invalid type", "expected a string"},
        ReaderErrorCase{"TrailingGarbage", ReaderErrorCase::snapshot,
                        R"({"jobs":[],"active":false,"cancelRequested":false} x)", "syntax error", "end of input"},
        ReaderErrorCase{"SecondValue", ReaderErrorCase::snapshot,
                        R"({"jobs":[],"active":false,"cancelRequested":false}{})", "syntax error", "end of input"},
        ReaderErrorCase{"InvalidJsonInSkippedMember", ReaderErrorCase::snapshot,
                        R"({"extra":[1,},"jobs":[],"active":false,"cancelRequested":false})", "syntax error", ""},
        ReaderErrorCase{"EmptyText", ReaderErrorCase::snapshot, "", "syntax error", "end of input"},
        ReaderErrorCase{"ActionUnknownWord", ReaderErrorCase::action, R"("remove")", "unknown variant", "`remove`"},
        ReaderErrorCase{"ActionNotString", ReaderErrorCase::action, "1", "invalid type", "integer `1`"},
        ReaderErrorCase{"ReplacementOneElement", ReaderErrorCase::replacement, R"(["Git.Git"])", "invalid length 1",
                        "struct VersionReplacement with 2 elements"},
        ReaderErrorCase{"ReplacementThreeElements", ReaderErrorCase::replacement, R"(["a","b","c"])",
                        "invalid length 3", "fewer elements in array"},
        ReaderErrorCase{"ReplacementVersionNumber", ReaderErrorCase::replacement,
                        R"({"packageId":"a","version":2})", "invalid type", "expected a string"},
        ReaderErrorCase{"ReplacementMissingVersion", ReaderErrorCase::replacement, R"({"packageId":"a"})",
                        "missing field", "`version`"},
        ReaderErrorCase{"ReplacementString", ReaderErrorCase::replacement, R"("Git.Git")", "invalid type",
                        "expected struct VersionReplacement"}),
    [](const testing::TestParamInfo<ReaderErrorCase>& info) { return std::string(info.param.name); });

TEST(RecordReading, ErrorPositionPointsAtTheProblem) {
  // The second line's `"active":1` is wrong; the reader stands just after the 1.
  const Result<Snapshot> bad = deserialize_snapshot("{\"jobs\":[],\n  \"active\":1,\"cancelRequested\":false}");
  ASSERT_FALSE(bad.ok());
  // Lines and columns count from 1. Two spaces, eight characters for the quoted name, the colon
  // and the digit make 12.
  EXPECT_EQ(bad.error(), "invalid type: integer `1`, expected a boolean at line 2 column 12");

  const Result<Snapshot> missing = deserialize_snapshot("{\"jobs\":[],\"active\":true}");
  ASSERT_FALSE(missing.ok());
  // A missing member is known only when the object ends, so the position is that of the closing
  // brace, the 25th character.
  EXPECT_EQ(missing.error(), "missing field `cancelRequested` at line 1 column 25");

  const Result<Snapshot> duplicate = deserialize_snapshot("{\"jobs\":[],\n\"jobs\":[]}");
  ASSERT_FALSE(duplicate.ok());
  // The repeated name is refused as soon as it is read, before its value: the quoted name fills
  // columns 1 to 6.
  EXPECT_EQ(duplicate.error(), "duplicate field `jobs` at line 2 column 6");
}

TEST(RecordReading, DeepNestingIsRefusedNotOverflowed) {
  // The brackets balance, so the text is well-formed JSON and only its depth can be the reason for
  // refusal. They sit in an undeclared member to prove that skipping a value counts depth too;
  // recursion without a limit could exhaust the stack and end the whole test program. The exact
  // column is left open because it depends on the limit.
  const std::string deep = "{\"extra\":" + std::string(100000, '[') + std::string(100000, ']') +
                           ",\"jobs\":[],\"active\":false,\"cancelRequested\":false}";
  const Result<Snapshot> snapshot = deserialize_snapshot(deep);
  ASSERT_FALSE(snapshot.ok());
  EXPECT_THAT(snapshot.error(), HasSubstr("recursion limit exceeded at line 1 column"));
}

TEST(RecordReading, UndeclaredMembersMayRepeatAndHoldAnything) {
  // Repeating a name is an error for declared members only. Here x appears twice with values of
  // different types and both are skipped, though a skipped value must still be valid JSON, as the
  // table's InvalidJsonInSkippedMember case requires.
  const Result<Snapshot> snapshot = deserialize_snapshot(
      R"({"x":1,"x":{"a":[true,null,"s",1.5e3]},"jobs":[],"active":false,"cancelRequested":true})");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_TRUE(snapshot->cancelRequested);
}

TEST(JobActionText, AcceptsExactlyTheThreeNames) {
  EXPECT_EQ(job_action_from_str("install").value(), JobAction::install);
  EXPECT_EQ(job_action_from_str("upgrade").value(), JobAction::upgrade);
  EXPECT_EQ(job_action_from_str("uninstall").value(), JobAction::uninstall);
  // Matching is exact: no change of case, no trimming, no empty word. This function gets the bare
  // word rather than JSON, so its message ends without a line and column.
  for (const char* refused : {"Install", "remove", "", " install", "UNINSTALL"}) {
    const Result<JobAction> action = job_action_from_str(refused);
    ASSERT_FALSE(action.ok()) << refused;
    EXPECT_EQ(action.error(), "unknown variant `" + std::string(refused) +
                                  "`, expected one of `install`, `upgrade`, `uninstall`");
  }
  // The JSON reader allows blanks outside the quotes; the same blank inside them would be part of
  // the word and be refused.
  EXPECT_EQ(deserialize_job_action(R"( "upgrade" )").value(), JobAction::upgrade);
}

TEST(VersionReplacementArgument, MissingOrNullMeansNone) {
  for (const char* none : {"", "null", " null "}) {
    // The result has two layers: the outer one says whether the text could be read, the inner one
    // whether a replacement was given. Empty text counts as none here, while deserialize_snapshot
    // treats it as a syntax error.
    const auto replacement = deserialize_version_replacement(none);
    ASSERT_TRUE(replacement.ok()) << replacement.error();
    EXPECT_EQ(*replacement, std::nullopt);
  }
  // As an object the members may come in any order and the undeclared note is skipped. The array
  // form below is strict: package id first, then version, and exactly two elements.
  const auto from_object =
      deserialize_version_replacement(R"({"version":"3.12.1","packageId":"Python.Python.3.12","note":"x"})");
  ASSERT_TRUE(from_object.ok()) << from_object.error();
  EXPECT_EQ(*from_object, (VersionReplacement{"Python.Python.3.12", "3.12.1"}));
  const auto from_array = deserialize_version_replacement(R"(["Python.Python.3.12","3.12.1"])");
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  EXPECT_EQ(*from_array, (VersionReplacement{"Python.Python.3.12", "3.12.1"}));
}

TEST(RecordReading, RoundTripOfVariedSnapshots) {
  Snapshot snapshot;
  snapshot.active = true;
  snapshot.cancelRequested = true;
  // The four jobs mix present and absent values. Job 0 has no exit code and no logs; job 1 has
  // -1000, one log line and target 1.1; job 2 has -2000, two lines and a dependency; job 3 has
  // -3000, three lines, target 1.3 and a dependency but no package id.
  for (int i = 0; i < 4; ++i) {
    Job job = sample_job();
    job.id = "job-" + std::to_string(i);
    // Relies on the three actions being numbered 0 to 2; job 3 wraps round to the first again.
    job.action = static_cast<JobAction>(i % 3);
    job.exitCode = i == 0 ? std::nullopt : std::optional<std::int32_t>(i * -1000);
    // The quote, newline, tab and backslash each need an escape in JSON, and the first letters are
    // non-ASCII, so a slip in escaping on either side shows up in the final comparison.
    job.logs.assign(static_cast<std::size_t>(i), "satır \"" + std::to_string(i) + "\"\n\t\\");
    if (i % 2) job.targetVersion = "1." + std::to_string(i);
    if (i > 1) job.dependsOn = "job-0";
    job.packageId = i == 3 ? std::nullopt : std::optional<std::string>("Pkg.Id");
    snapshot.jobs.push_back(job);
  }
  const Result<Snapshot> again = deserialize_snapshot(serialize_snapshot(snapshot).value());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, snapshot);
}

}  // namespace
}  // namespace vantora
