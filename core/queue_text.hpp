#pragma once
// The queue's JSON text and its revisions, kept beside the queue under the queue lock.
//
// A job in a final status does not change until the history is cleared, so its text is written once and
// kept; a save or a poll joins the kept texts with fresh texts of the live jobs instead of writing the
// whole history again. Every change of the queue gets a new revision, so a poll that names the revision
// the page already holds receives only what changed. Revisions belong to a line: each start and each
// clearing of the history begin a new one, and a revision of another line always gets the whole queue.
//
// A page may ask for the whole queue with its finished jobs' logs left out (a long history is mostly its
// logs) and read the logs of the jobs it shows by their ids.
//
// Every change of a job in `AppState::queue` goes through `change_job` (or appends the job at the end);
// the two flags and the number of jobs are compared at every reading, so they need no marking.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/records.hpp"

namespace vantora {

struct AppState;

using JobText = std::shared_ptr<const std::string>;

// Receives the reply of a poll; it may run on another thread than the one that asked.
using SnapshotAnswer = std::function<void(Result<std::string>)>;

// What a poll asks for: `since` as `get_snapshot` reads it; without `finished_logs`, a reply that holds
// the whole queue writes the jobs in a final status without their `logs` member. Changes of the page's
// own line always carry whole jobs, since the page may be showing their logs.
struct SnapshotAsk {
  std::optional<std::string> since;
  bool finished_logs = true;
};

// Guarded by the queue lock.
struct QueueLedger {
  std::string line;  // drawn at the first reading and when the history is cleared
  std::uint64_t revision = 0;
  std::vector<std::uint64_t> job_revisions;  // per job: the revision of its last change
  std::vector<JobText> job_texts;            // per job: its kept text, once final
  std::vector<JobText> brief_texts;          // per job: its kept text without logs, once final and asked for
  bool active = false;                       // the flags as of `revision`
  bool cancel_requested = false;

  // Saves (queue_saves.hpp): tickets in the order texts are taken, the revision of the last taken text,
  // and the status-level texts taken but not yet written, which polls wait for.
  std::uint64_t next_ticket = 0;
  std::uint64_t taken_revision = 0;
  int unwritten_changes = 0;
  std::vector<std::pair<SnapshotAsk, SnapshotAnswer>> waiting_polls;
};

// The queue's text in pieces: taken under the lock, joined once it is released.
struct QueueText {
  std::vector<JobText> jobs;
  bool active = false;
  bool cancel_requested = false;
};

// The parts of a poll's reply, taken under the lock.
struct SnapshotReplyParts {
  enum class Kind { whole, unchanged, changes };
  Kind kind = Kind::whole;
  QueueText text;        // the whole queue, or only the changed and added jobs
  std::string revision;  // for `changes`
  bool reset = false;    // for `changes`: `text` holds the whole queue of a new line
};

// The job with this id, marked changed, for a change the caller makes now; null when there is none.
// The caller holds the queue lock.
Job* change_job(AppState& state, std::string_view job_id);

// After the queue was replaced as a whole: a new line, so no page merges into its old copy.
void start_new_line(AppState& state);

// After the queue was set to one read from the store: a new line that keeps the texts read with it, so
// the first save and the first poll do not write the history again. `texts[i]`, where not null, must be
// what serialize_job writes for job i as it now stands; it is kept only while the job is finished. The
// caller holds the queue lock.
void start_line_with_texts(AppState& state, std::vector<JobText> texts);

// The whole queue's text, the finished jobs without their logs unless `finished_logs`. The caller holds
// the queue lock.
Result<QueueText> take_queue_text(AppState& state, bool finished_logs = true);

// A poll's reply: the whole queue for no `since`; otherwise nothing when unchanged since that revision,
// or the changes since it, or the whole queue of the current line. The caller holds the queue lock.
Result<SnapshotReplyParts> take_snapshot_reply(AppState& state, const SnapshotAsk& ask);

// The logs of the jobs with these ids, as a JSON object from id to its list of lines, in queue order; an
// id of no job is left out. The caller holds the queue lock.
Result<std::string> take_job_logs_text(AppState& state, const std::vector<std::string>& ids);

// Compact JSON, byte for byte what serialize_snapshot writes for the same queue.
std::string join_queue_text(const QueueText& text);
std::string snapshot_reply_text(const SnapshotReplyParts& parts);

// The queue's current revision number. The caller holds the queue lock.
std::uint64_t queue_revision(AppState& state);

}  // namespace vantora
