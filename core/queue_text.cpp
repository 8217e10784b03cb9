/*
 * Keeps a revision number and reusable JSON text for each job, so saves and polls serialize little
 * more than what is live or changed. Each reading first calls catch_up, which brings the ledger
 * level with the queue; job edits are announced through change_job, which raises the revision and
 * drops the kept texts. The pieces are gathered under the queue lock as shared, immutable strings,
 * so join_queue_text and snapshot_reply_text can assemble them after it is released, even if the
 * ledger has since dropped its own pointers.
 */
#include "core/queue_text.hpp"

#include <algorithm>
#include <charconv>
#include <random>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"

namespace vantora {
namespace {

// Two 32-bit draws form a 64-bit value, written as 16 hex digits from the right: a value ending in
// 0x2f ends the name in "2f". Zeros are kept in front, so the length is fixed.
std::string new_line_name() {
  std::random_device device;
  const std::uint64_t value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  static constexpr char hex[] = "0123456789abcdef";
  std::string name(16, '0');
  for (int at = 15, shift = 0; at >= 0; --at, shift += 4) name[at] = hex[(value >> shift) & 15];
  return name;
}

// The revision keeps rising across lines instead of restarting, so a comparison with
// `taken_revision` still notices the change. All jobs get the new revision and lose their kept
// texts.
void begin_line(QueueLedger& ledger, std::size_t jobs) {
  ledger.line = new_line_name();
  ++ledger.revision;
  ledger.job_revisions.assign(jobs, ledger.revision);
  ledger.job_texts.assign(jobs, nullptr);
  ledger.brief_texts.assign(jobs, nullptr);
}

// Brings the ledger level with the queue: jobs appended since the last reading and changed flags get a
// new revision; a queue that lost jobs was replaced and starts a new line.
void catch_up(AppState& state) {
  QueueLedger& ledger = state.queue_ledger;
  const Snapshot& queue = state.queue;
  // Only a shrinking queue is recognized as replaced. One swapped for a queue of equal or greater
  // length looks unchanged or merely extended here, so whoever replaces it must call
  // start_new_line.
  if (ledger.line.empty() || queue.jobs.size() < ledger.job_revisions.size()) {
    begin_line(ledger, queue.jobs.size());
  } else if (queue.jobs.size() > ledger.job_revisions.size()) {
    ++ledger.revision;
    // If 5 jobs were known at revision 12 and 7 are there now, the two new ones get 13 and the
    // others keep their numbers.
    ledger.job_revisions.resize(queue.jobs.size(), ledger.revision);
    ledger.job_texts.resize(queue.jobs.size());
    ledger.brief_texts.resize(queue.jobs.size());
  }
  if (queue.active != ledger.active || queue.cancelRequested != ledger.cancel_requested) {
    ++ledger.revision;
    ledger.active = queue.active;
    ledger.cancel_requested = queue.cancelRequested;
  }
}

// `index` must already be covered by the ledger, so catch_up has to run first. A live job's text
// is written afresh each time, since keeping it would freeze its logs and status.
Result<JobText> job_text(AppState& state, std::size_t index) {
  JobText& kept = state.queue_ledger.job_texts[index];
  if (kept) return kept;
  const Job& job = state.queue.jobs[index];
  Result<std::string> text = serialize_job(job);
  if (!text) return Error{text.error()};
  auto fresh = std::make_shared<const std::string>(std::move(text).value());
  if (is_final_status(job.status)) kept = fresh;
  return JobText(std::move(fresh));
}

// A finished job's text without its logs when the reader leaves them out; any other job's whole text.
Result<JobText> listed_job_text(AppState& state, std::size_t index, bool finished_logs) {
  const Job& job = state.queue.jobs[index];
  if (finished_logs || !is_final_status(job.status)) return job_text(state, index);
  JobText& kept = state.queue_ledger.brief_texts[index];
  if (kept) return kept;
  Result<std::string> text = serialize_job_without_logs(job);
  if (!text) return Error{text.error()};
  kept = std::make_shared<const std::string>(std::move(text).value());
  return kept;
}

std::string revision_text(const QueueLedger& ledger) { return ledger.line + "-" + std::to_string(ledger.revision); }

// The revision number of `since` when it names a revision of the current line.
std::optional<std::uint64_t> revision_in_line(const QueueLedger& ledger, std::string_view since) {
  const std::size_t dash = since.rfind('-');
  if (dash == std::string_view::npos || since.substr(0, dash) != ledger.line) return std::nullopt;
  const std::string_view digits = since.substr(dash + 1);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  if (number > ledger.revision) return std::nullopt;
  return number;
}

void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

void append_jobs(std::string& out, const std::vector<JobText>& jobs) {
  out.push_back('[');
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(*jobs[i]);
  }
  out.push_back(']');
}

std::size_t text_size(const std::vector<JobText>& jobs) {
  // The 64 covers the fixed parts of a whole queue's text, and the 1 per job its comma. This only
  // sizes the reservation; a longer reply still grows as needed.
  std::size_t size = 64;
  for (const JobText& job : jobs) size += job->size() + 1;
  return size;
}

}  // namespace

Job* change_job(AppState& state, std::string_view job_id) {
  // Must come before the indexing below: a job appended since the last reading has no ledger
  // entries until then.
  catch_up(state);
  QueueLedger& ledger = state.queue_ledger;
  // Ids are unique, and the jobs that change are the running plan's at the end of the queue.
  for (std::size_t index = state.queue.jobs.size(); index-- > 0;) {
    if (state.queue.jobs[index].id != job_id) continue;
    // The caller must finish its change in the same hold of the lock. A reading in between would
    // hand out the new revision with the old content, and a final job's old text would be kept.
    // The returned pointer is good only until the job list is resized or replaced.
    ledger.job_revisions[index] = ++ledger.revision;
    ledger.job_texts[index] = nullptr;
    ledger.brief_texts[index] = nullptr;
    return &state.queue.jobs[index];
  }
  return nullptr;
}

void start_new_line(AppState& state) { begin_line(state.queue_ledger, state.queue.jobs.size()); }

void start_line_with_texts(AppState& state, std::vector<JobText> texts) {
  start_new_line(state);
  const std::size_t count = std::min(texts.size(), state.queue.jobs.size());
  for (std::size_t index = 0; index < count; ++index) {
    // Missing or null texts and those of live jobs stay null in the ledger and are written when
    // first needed; surplus texts are ignored.
    if (texts[index] && is_final_status(state.queue.jobs[index].status)) {
      state.queue_ledger.job_texts[index] = std::move(texts[index]);
    }
  }
}

// Saves rely on the default `finished_logs`, since a row written from brief texts would lose the
// finished jobs' logs.
Result<QueueText> take_queue_text(AppState& state, bool finished_logs) {
  catch_up(state);
  QueueText text;
  text.jobs.reserve(state.queue.jobs.size());
  for (std::size_t index = 0; index < state.queue.jobs.size(); ++index) {
    Result<JobText> job = listed_job_text(state, index, finished_logs);
    if (!job) return Error{job.error()};
    text.jobs.push_back(std::move(job).value());
  }
  text.active = state.queue.active;
  text.cancel_requested = state.queue.cancelRequested;
  return text;
}

Result<SnapshotReplyParts> take_snapshot_reply(AppState& state, const SnapshotAsk& ask) {
  SnapshotReplyParts parts;
  const std::optional<std::string>& since = ask.since;
  if (!since) {
    Result<QueueText> whole = take_queue_text(state, ask.finished_logs);
    if (!whole) return Error{whole.error()};
    parts.text = std::move(whole).value();
    return parts;
  }
  catch_up(state);
  const QueueLedger& ledger = state.queue_ledger;
  const std::optional<std::uint64_t> held = revision_in_line(ledger, *since);
  if (held && *held == ledger.revision) {
    parts.kind = SnapshotReplyParts::Kind::unchanged;
    return parts;
  }
  parts.kind = SnapshotReplyParts::Kind::changes;
  parts.revision = revision_text(ledger);
  // An unusable `since` still gets a `changes` reply, but with every job and `reset` set, so the
  // page replaces its copy instead of merging.
  parts.reset = !held;
  parts.text.active = state.queue.active;
  parts.text.cancel_requested = state.queue.cancelRequested;
  for (std::size_t index = 0; index < state.queue.jobs.size(); ++index) {
    // For a page at revision 12, a job last changed at 12 is skipped and one at 13 is sent. The
    // flags go out in each such reply, so a flag change alone yields an empty job list.
    if (held && ledger.job_revisions[index] <= *held) continue;
    Result<JobText> job = held ? job_text(state, index) : listed_job_text(state, index, ask.finished_logs);
    if (!job) return Error{job.error()};
    parts.text.jobs.push_back(std::move(job).value());
  }
  return parts;
}

Result<std::string> take_job_logs_text(AppState& state, const std::vector<std::string>& ids) {
  // The views point into `ids`, which outlives the set. Walking the queue instead of `ids` gives
  // queue order and makes a repeated id harmless.
  const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const Job& job : state.queue.jobs) {
    if (wanted.count(job.id) != 0) out[job.id] = job.logs;
  }
  try {
    // Texts should already be valid UTF-8; a stray byte becomes U+FFFD, as in every other reply.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (const std::exception& error) {
    return Error{error.what()};
  }
}

std::uint64_t queue_revision(AppState& state) {
  // Needed first, because appended jobs and changed flags raise the revision only when a reading
  // notices them.
  catch_up(state);
  return state.queue_ledger.revision;
}

// Member order and spacing are part of the contract with serialize_snapshot, so change both
// together.
std::string join_queue_text(const QueueText& text) {
  std::string out;
  out.reserve(text_size(text.jobs));
  out.append("{\"jobs\":");
  append_jobs(out, text.jobs);
  out.append(",\"active\":");
  append_bool(out, text.active);
  out.append(",\"cancelRequested\":");
  append_bool(out, text.cancel_requested);
  out.push_back('}');
  return out;
}

std::string snapshot_reply_text(const SnapshotReplyParts& parts) {
  switch (parts.kind) {
    case SnapshotReplyParts::Kind::whole:
      return join_queue_text(parts.text);
    case SnapshotReplyParts::Kind::unchanged:
      return "null";
    case SnapshotReplyParts::Kind::changes:
      break;
  }
  // The revision is a line name in hex digits, a dash and a number: nothing in it needs escaping.
  std::string out;
  out.reserve(text_size(parts.text.jobs) + parts.revision.size());
  out.append("{\"revision\":\"").append(parts.revision).append("\",\"reset\":");
  append_bool(out, parts.reset);
  out.append(",\"jobs\":");
  append_jobs(out, parts.text.jobs);
  out.append(",\"active\":");
  append_bool(out, parts.text.active);
  out.append(",\"cancelRequested\":");
  append_bool(out, parts.text.cancel_requested);
  out.push_back('}');
  return out;
}

}  // namespace vantora
