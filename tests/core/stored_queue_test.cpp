// The stored row's two readers: the one-pass reader takes only what the writer writes, byte for byte, and
// for it gives the strict reader's queue; everything else, refusals included, is the strict reader's.
#include "core/stored_queue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/queue_text.hpp"

namespace vantora {
namespace {

// What a row is, as the readers must see it.
enum class Form { writer, other, refused };

// Both paths agree: the one-pass reader accepts only rows the writer writes byte for byte, with the
// strict reader's queue and the writer's text of every finished job; the combined reader answers as the
// strict reader does, its error text included. Returns the form the row turned out to have.
Form check_paths_agree(const std::string& text) {
  // The strict reader is the reference: its queue and its error text are what the other results
  // are measured against.
  const Result<Snapshot> strict = deserialize_snapshot(text);
  const std::optional<StoredQueue> fast = read_writer_form(text);
  const Result<StoredQueue> combined = read_stored_row(text);

  EXPECT_EQ(combined.ok(), strict.ok());
  if (combined.ok() && strict.ok()) {
    EXPECT_EQ(combined->snapshot, *strict);
  } else if (!combined.ok() && !strict.ok()) {
    EXPECT_EQ(combined.error(), strict.error());
  }
  // An empty result from the one-pass reader means only that the row is not in the writer's form,
  // so the strict reader decides between the other two. A row with a leading blank gives no fast
  // result but reads strictly, hence Form::other; a row cut short fails both, hence Form::refused.
  if (!fast) return strict.ok() ? Form::other : Form::refused;

  EXPECT_TRUE(strict.ok()) << "the one-pass reader took a row the strict reader refuses: "
                           << (strict.ok() ? "" : strict.error());
  // Without a strict queue there is nothing to compare with, and the lines below would read a
  // value that is not there.
  if (!strict.ok()) return Form::writer;
  EXPECT_EQ(fast->snapshot, *strict);
  // Writing the queue again must give back the input exactly. This is what catches a one-pass
  // reader that is too lenient, for example one that takes a blank after a colon.
  EXPECT_EQ(serialize_snapshot(*strict).value(), text);
  EXPECT_EQ(fast->job_texts.size(), fast->snapshot.jobs.size());
  // job_texts runs parallel to jobs, one slot for each. Both sizes bound the loop because the
  // check above records a mismatch without stopping.
  for (std::size_t i = 0; i < fast->job_texts.size() && i < fast->snapshot.jobs.size(); ++i) {
    const Job& job = fast->snapshot.jobs[i];
    if (is_final_status(job.status)) {
      // The expectation does not stop the test, so the pointer is tested again before it is
      // followed.
      EXPECT_NE(fast->job_texts[i], nullptr) << job.id;
      if (fast->job_texts[i]) {
        EXPECT_EQ(*fast->job_texts[i], serialize_job(job).value()) << job.id;
      }
    } else {
      // An unfinished job has an empty slot, not a missing one, so the indexes still match.
      EXPECT_EQ(fast->job_texts[i], nullptr) << job.id;
    }
  }
  if (combined.ok()) {
    EXPECT_EQ(combined->job_texts.size(), fast->job_texts.size());
  }
  return Form::writer;
}

// Compact, with the members in the writer's order; a blank or a swapped pair would make rows built
// from it Form::other. Its status is a finished one, so the one-pass reader must also supply its
// text.
const std::string plain_job =
    R"({"id":"1-0","toolId":"git","status":"succeeded","message":"tamam","logs":["satır"],"createdAt":5,)"
    R"("exitCode":0,"rebootRequired":false,"action":"install","targetVersion":null,"packageId":"Git.Git",)"
    R"("dependsOn":null})";

// Jobs and flags are pasted in as raw text, so a case can repeat, reorder or break members in ways
// no serializer would produce. With no jobs it gives
// {"jobs":[],"active":false,"cancelRequested":false}.
std::string row_of(const std::vector<std::string>& jobs, const std::string& flags = R"("active":false,"cancelRequested":false)") {
  std::string out = R"({"jobs":[)";
  for (std::size_t i = 0; i < jobs.size(); ++i) out += (i > 0 ? "," : "") + jobs[i];
  return out + "]," + flags + "}";
}

// The plain job with one piece of its text replaced.
std::string job_where(const std::string& from, const std::string& to) {
  std::string job = plain_job;
  const std::size_t at = job.find(from);
  // A fragment that is not found would leave the plain job unchanged and the case would test
  // nothing, so it counts as a failure. Only the first match is replaced.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) job.replace(at, from.size(), to);
  return job;
}

// The argument brings its own quotes, so escapes and raw bytes reach the readers exactly as
// written.
std::string with_message(const std::string& json_string) { return job_where(R"("tamam")", json_string); }

struct RowCase {
  const char* name;
  std::string text;
  Form form;
};

// The groups turn on spelling as well as meaning. An exit code of -0 reads as 0, which the writer
// spells 0, so that row is readable but not the writer's. A status is free text and "Succeeded"
// passes, while an action outside the known ones is refused.
TEST(StoredRowReaders, AgreeOnEveryRowOfTheTable) {
  const std::string second_job = job_where(R"("1-0")", R"("1-1")");
  // Limits are tried on both sides. The time 18446744073709551615 is the largest 64-bit value and
  // is taken, one more is refused; exit codes run from -2147483648 to 2147483647 in the same way.
  // For UTF-8, ED 9F BF and EE 80 80 are the neighbours of the surrogate range and pass, while ED
  // A0 80 inside it fails; F4 8F BF BF is the last code point, and F4 90 80 80 lies past it.
  const std::vector<RowCase> cases = {
      // The writer's own form.
      {"empty queue", row_of({}), Form::writer},
      {"flags set", row_of({}, R"("active":true,"cancelRequested":true)"), Form::writer},
      {"one job", row_of({plain_job}), Form::writer},
      {"two jobs", row_of({plain_job, second_job}), Form::writer},
      {"no logs", row_of({job_where(R"(["satır"])", "[]")}), Form::writer},
      {"unfinished job", row_of({job_where("succeeded", "installing")}), Form::writer},
      {"unknown status", row_of({job_where("succeeded", "Succeeded")}), Form::writer},
      {"every optional set",
       row_of({job_where(R"("targetVersion":null,"packageId":"Git.Git","dependsOn":null)",
                         R"("targetVersion":"2.45.1","packageId":"","dependsOn":"1-9")")}),
       Form::writer},
      {"no exit code", row_of({job_where(R"("exitCode":0)", R"("exitCode":null)")}), Form::writer},
      {"lowest exit code", row_of({job_where(R"("exitCode":0)", R"("exitCode":-2147483648)")}), Form::writer},
      {"highest exit code", row_of({job_where(R"("exitCode":0)", R"("exitCode":2147483647)")}), Form::writer},
      {"latest time", row_of({job_where(R"("createdAt":5)", R"("createdAt":18446744073709551615)")}), Form::writer},
      {"zero time", row_of({job_where(R"("createdAt":5)", R"("createdAt":0)")}), Form::writer},
      {"upgrade", row_of({job_where(R"("install")", R"("upgrade")")}), Form::writer},
      {"uninstall", row_of({job_where(R"("install")", R"("uninstall")")}), Form::writer},
      {"reboot", row_of({job_where(R"("rebootRequired":false)", R"("rebootRequired":true)")}), Form::writer},
      {"short escapes", row_of({with_message(R"("\"\\\b\f\n\r\t")")}), Form::writer},
      {"control escapes", row_of({with_message(R"("\u0000\u0001\u000b\u001b\u001f")")}), Form::writer},
      {"raw delete", row_of({with_message("\"\x7f\"")}), Form::writer},
      {"multi-byte letters", row_of({with_message("\"\xc2\x80 ç € \xef\xbf\xbd \xed\x9f\xbf \xee\x80\x80\"")}),
       Form::writer},
      {"four-byte letters", row_of({with_message("\"\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"")}),
       Form::writer},
      {"slash as it is", row_of({with_message(R"("a/b")")}), Form::writer},

      // Readable, but not as the writer writes: the strict reader reads it.
      {"leading blank", " " + row_of({plain_job}), Form::other},
      {"trailing newline", row_of({plain_job}) + "\n", Form::other},
      {"blank after a colon", row_of({job_where(R"("id":)", R"("id": )")}), Form::other},
      {"members in another order",
       row_of({job_where(R"("id":"1-0","toolId":"git")", R"("toolId":"git","id":"1-0")")}), Form::other},
      {"flags in another order", row_of({plain_job}, R"("cancelRequested":false,"active":false)"), Form::other},
      {"extra job member", row_of({job_where(R"("dependsOn":null})", R"("dependsOn":null,"note":1})")}),
       Form::other},
      {"extra queue member", row_of({plain_job}, R"("active":false,"cancelRequested":false,"x":[])"), Form::other},
      {"older job without the later members",
       row_of({job_where(R"(,"action":"install","targetVersion":null,"packageId":"Git.Git","dependsOn":null})",
                         "}")}),
       Form::other},
      {"job as an array", row_of({R"(["1-0","git","succeeded","m",[],5,0,false])"}), Form::other},
      {"queue as an array", R"([[],false,false])", Form::other},
      {"escaped slash", row_of({with_message(R"("a\/b")")}), Form::other},
      {"escaped letter", row_of({with_message(R"("\u0041")")}), Form::other},
      {"escaped non-ASCII letter", row_of({with_message(R"("\u00e7")")}), Form::other},
      {"escaped surrogate pair", row_of({with_message(R"("\ud83d\ude00")")}), Form::other},
      {"upper-case escape", row_of({with_message(R"("\u001B")")}), Form::other},
      {"long form of a short escape", row_of({with_message(R"("\u000a")")}), Form::other},
      {"negative zero exit code", row_of({job_where(R"("exitCode":0)", R"("exitCode":-0)")}), Form::other},

      // Refused, by both.
      {"not JSON", "bu JSON değil", Form::refused},
      {"cut short", row_of({plain_job}).substr(0, 100), Form::refused},
      {"trailing garbage", row_of({plain_job}) + "x", Form::refused},
      {"duplicate job member", row_of({job_where(R"("toolId":"git")", R"("toolId":"git","toolId":"git")")}),
       Form::refused},
      {"duplicate queue member", row_of({plain_job}, R"("active":false,"active":false,"cancelRequested":false)"),
       Form::refused},
      {"too deep", row_of({plain_job}, R"("active":false,"cancelRequested":false,"x":)" + std::string(200, '[') +
                                           std::string(200, ']')),
       Form::refused},
      {"flag as a number", row_of({}, R"("active":1,"cancelRequested":false)"), Form::refused},
      {"time as a string", row_of({job_where(R"("createdAt":5)", R"("createdAt":"5")")}), Form::refused},
      {"negative time", row_of({job_where(R"("createdAt":5)", R"("createdAt":-5)")}), Form::refused},
      {"time past 64 bits", row_of({job_where(R"("createdAt":5)", R"("createdAt":18446744073709551616)")}),
       Form::refused},
      {"exit code past 32 bits", row_of({job_where(R"("exitCode":0)", R"("exitCode":2147483648)")}), Form::refused},
      {"exit code below 32 bits", row_of({job_where(R"("exitCode":0)", R"("exitCode":-2147483649)")}),
       Form::refused},
      {"fractional exit code", row_of({job_where(R"("exitCode":0)", R"("exitCode":1.5)")}), Form::refused},
      {"log line as a number", row_of({job_where(R"(["satır"])", R"(["satır",1])")}), Form::refused},
      {"status null", row_of({job_where(R"("succeeded")", "null")}), Form::refused},
      {"unknown action", row_of({job_where(R"("install")", R"("reinstall")")}), Form::refused},
      {"missing member", row_of({job_where(R"("toolId":"git",)", "")}), Form::refused},
      {"raw control", row_of({with_message("\"a\x01\"")}), Form::refused},
      {"raw newline", row_of({with_message("\"a\nb\"")}), Form::refused},
      {"unknown escape", row_of({with_message(R"("\x")")}), Form::refused},
      {"bad escape digit", row_of({with_message(R"("\u00g0")")}), Form::refused},
      {"overlong slash", row_of({with_message("\"\xc0\xaf\"")}), Form::refused},
      {"overlong two bytes", row_of({with_message("\"\xc1\xbf\"")}), Form::refused},
      {"overlong three bytes", row_of({with_message("\"\xe0\x9f\xbf\"")}), Form::refused},
      {"overlong four bytes", row_of({with_message("\"\xf0\x8f\xbf\xbf\"")}), Form::refused},
      {"surrogate", row_of({with_message("\"\xed\xa0\x80\"")}), Form::refused},
      {"past the last code point", row_of({with_message("\"\xf4\x90\x80\x80\"")}), Form::refused},
      {"lead byte F5", row_of({with_message("\"\xf5\x80\x80\x80\"")}), Form::refused},
      {"lone continuation", row_of({with_message("\"\x80\"")}), Form::refused},
      {"sequence cut by the quote", row_of({with_message("\"\xe2\x82\"")}), Form::refused},
      {"damage in the last of many jobs",
       row_of({plain_job, second_job, job_where(R"("tamam")", "\"\xff\"")}), Form::refused},
  };
  for (const RowCase& c : cases) {
    // The trace shows the name and not the text, since some rows hold raw control bytes or
    // ill-formed UTF-8.
    SCOPED_TRACE(c.name);
    // Agreement alone is not enough: a one-pass reader that turned every row down would still
    // agree. The expected form shows that it does take the writer's rows.
    EXPECT_EQ(check_paths_agree(c.text), c.form);
  }
}

// Every string the writer can produce comes back through the one-pass reader.
TEST(StoredRowReaders, TakeEveryStringTheWriterWrites) {
  Snapshot snapshot;
  std::string every_ascii;
  // Runs from NUL to DEL, which covers the quote, the backslash and all control characters in a
  // single string.
  for (int c = 0; c < 0x80; ++c) every_ascii.push_back(static_cast<char>(c));
  // The three NULs are built with an explicit length, because a plain literal would end at the
  // first one.
  const std::vector<std::string> texts = {every_ascii, "", "ığüşöç İĞÜŞÖÇ", "€ \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
                                          "\"quoted\" back\\slash", std::string(3, '\0')};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Job job;
    job.id = texts[i];
    // The shifted index puts different texts in the fields of one job, so swapped fields would
    // show. With six texts, job 5 has text 5 as its id, text 0 as its toolId and text 1 as its
    // message.
    job.toolId = texts[(i + 1) % texts.size()];
    job.status = i % 2 ? "failed" : "queued";
    job.message = texts[(i + 2) % texts.size()];
    job.logs = texts;
    job.createdAt = i;
    // Jobs 0 and 3 get no exit code; the others get -1, -2, -4 and -5, so both null and negative
    // numbers are written.
    job.exitCode = i % 3 ? std::optional<std::int32_t>(-static_cast<std::int32_t>(i)) : std::nullopt;
    // The cast yields 0, 1 and 2 in turn, so six jobs use each of these values twice.
    job.action = static_cast<JobAction>(i % 3);
    job.targetVersion = texts[i];
    snapshot.jobs.push_back(job);
  }
  const std::string row = serialize_snapshot(snapshot).value();
  EXPECT_EQ(check_paths_agree(row), Form::writer);
  // Compared with the snapshot built above, not with another reader's result, so a loss that both
  // readers shared would show too.
  EXPECT_EQ(read_writer_form(row)->snapshot, snapshot);
}

// Of all escapes, the one-pass reader takes only those the writer writes.
TEST(StoredRowReaders, AgreeOnEveryEscape) {
  int writer_forms = 0;
  for (int c = 0x20; c < 0x7f; ++c) {
    SCOPED_TRACE(testing::Message() << "escape \\" << static_cast<char>(c));
    if (check_paths_agree(row_of({with_message(std::string("\"\\") + static_cast<char>(c) + "\"")})) == Form::writer) {
      ++writer_forms;
    }
  }
  // An escaped slash is legal JSON too, but the writer leaves slashes bare, so it counts as
  // Form::other and not here.
  EXPECT_EQ(writer_forms, 7);  // " \\ b f n r t
  static constexpr char hex[] = "0123456789abcdefABCDEF";
  writer_forms = 0;
  // The string_view made from the array stops at its closing NUL, so only real digits are tried.
  for (const char high : std::string_view(hex)) {
    for (const char low : std::string_view(hex)) {
      const std::string escape = std::string("\\u00") + high + low;
      SCOPED_TRACE(escape);
      if (check_paths_agree(row_of({with_message("\"" + escape + "\"")})) == Form::writer) ++writer_forms;
    }
  }
  // Codes 00 to 1f give 32 escapes. Backspace, tab, newline, form feed and carriage return have
  // short forms, which leaves 27. The quote and the backslash lie above 1f and have short forms as
  // well, so their long forms do not count.
  EXPECT_EQ(writer_forms, 32 - 5);  // the controls without a short form
}

// Every one-byte change of a row in the writer's form, and every cut, still leaves the two paths in
// agreement: whatever the one-pass reader takes is exactly what the writer would write.
TEST(StoredRowReaders, AgreeOnEveryOneByteChangeOfAWriterRow) {
  Job unfinished;
  unfinished.id = "2";
  unfinished.toolId = "ç";
  unfinished.status = "installing";
  unfinished.message = "a\"\n\x1f";
  unfinished.logs = {"€", ""};
  unfinished.createdAt = 10;
  unfinished.exitCode = -7;
  unfinished.dependsOn = "1";
  Snapshot snapshot;
  snapshot.jobs = {deserialize_job(plain_job).value(), unfinished};
  const std::string row = serialize_snapshot(snapshot).value();
  // The starting row must itself be in the writer's form, or the changes below would not start
  // from the boundary under test.
  ASSERT_EQ(check_paths_agree(row), Form::writer);

  // JSON punctuation, pieces of numbers and words, a control byte, DEL, and bytes that are
  // ill-formed UTF-8 unless the right neighbours surround them.
  const std::string replacements = std::string("\"\\,:]}09-.nt ") + "\x01\x7f\x80\xc3\xf0\xff";
  int writer_forms = 0;
  for (std::size_t at = 0; at < row.size(); ++at) {
    for (char replacement : replacements) {
      // Writing the same byte back is no change and would count the untouched row as a success.
      if (row[at] == replacement) continue;
      std::string changed = row;
      changed[at] = replacement;
      // The cast through unsigned char prints byte FF as 255 and not as a negative number where
      // char is signed.
      SCOPED_TRACE(testing::Message() << "byte " << at << " set to " << int(static_cast<unsigned char>(replacement)));
      if (check_paths_agree(changed) == Form::writer) ++writer_forms;
    }
    std::string cut = row;
    cut.erase(at, 1);
    SCOPED_TRACE(testing::Message() << "byte " << at << " removed");
    // The form is not checked, because it depends on the place: losing a letter inside a message
    // leaves a row the writer could have written, losing a bracket does not. The agreement checks
    // inside the call still apply.
    check_paths_agree(cut);
    // Tries each proper prefix, starting with the empty text when `at` is 0.
    check_paths_agree(row.substr(0, at));
  }
  // Changes inside strings and numbers keep the writer's form; the test would prove little otherwise.
  EXPECT_GT(writer_forms, 100);
}

// Start-up keeps the texts read with the row, so its save and the first poll join them.
TEST(StoredRowTexts, AreKeptForFinishedJobsAndDroppedOnChange) {
  Job unfinished = deserialize_job(plain_job).value();
  unfinished.id = "1-1";
  unfinished.status = "installing";
  Snapshot snapshot;
  snapshot.jobs = {deserialize_job(plain_job).value(), unfinished};
  // The texts have to come from reading a row, as they do at start-up, so that the pointer check
  // further down means something.
  std::optional<StoredQueue> stored = read_writer_form(serialize_snapshot(snapshot).value());
  ASSERT_TRUE(stored.has_value());
  ASSERT_NE(stored->job_texts[0], nullptr);
  EXPECT_EQ(stored->job_texts[1], nullptr);
  // Holding this pointer keeps the old text alive, so a text made later cannot reuse its address
  // and pass for it.
  const JobText kept = stored->job_texts[0];

  AppState state;
  state.queue = stored->snapshot;
  // A text given for an unfinished job is not kept, whatever it says.
  stored->job_texts[1] = std::make_shared<const std::string>("not this");
  // The texts are given in the order of the jobs, so the queue they were read with is put in place
  // first.
  start_line_with_texts(state, stored->job_texts);
  Result<QueueText> text = take_queue_text(state);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text->jobs[0], kept);  // the very text read, not a new one
  // The planted "not this" must not appear here; the text is made from the job itself.
  EXPECT_EQ(*text->jobs[1], serialize_job(unfinished).value());
  // Joining kept and newly made texts has to give the same bytes as serializing the whole queue,
  // or the saved row would leave the writer's form.
  EXPECT_EQ(join_queue_text(*text), serialize_snapshot(state.queue).value());

  // The message is changed through the returned pointer, so the text kept for this job has to be
  // gone by the next take. Otherwise the joined row would still say "tamam".
  change_job(state, "1-0")->message = "yeni";
  text = take_queue_text(state);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_NE(text->jobs[0], kept);
  EXPECT_EQ(join_queue_text(*text), serialize_snapshot(state.queue).value());
}

}  // namespace
}  // namespace vantora
