#pragma once
// How changes of the queue reach the database row and the page's polls.
//
// The queue's text is taken under the queue lock (cheap: kept texts of final jobs joined with the live
// ones, see queue_text.hpp) and written after the lock is released, so a slow disk holds up neither the
// log readers nor the polls. Each taken text carries a ticket; a text whose ticket is older than one
// already written is skipped, so an older queue never replaces a newer one.
//
// A change of a status, an exit code or a flag is stored at once, and a poll that arrives while such a
// write is under way is answered once it has ended: the page never sees a change that is not stored.
// Installer lines are shown at once and stored together, at most once per interval (`SavePacing`).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/queue_text.hpp"

namespace vantora {

struct AppState;

// How often installer lines may be stored: at least `min_interval` apart, and at least `duration_factor`
// times the last write's duration, so writes take no more than about a tenth of the wall time.
struct SavePacing {
  std::chrono::milliseconds min_interval{250};
  int duration_factor = 10;
};

// Orders the writes of the queue's row. Its mutex is taken after the queue lock, never before it.
struct QueueWriter {
  std::mutex mutex;
  std::uint64_t written_ticket = 0;  // guarded by `mutex`
  std::atomic<std::int64_t> last_write_ns{0};
  std::atomic<std::uint64_t> writes{0};  // rows written, for measurements
  SavePacing pacing;
};

// Runs `change` under the queue lock and, when it succeeds, stores the queue as it then stands: the text
// is taken in the same hold and written after the lock is released. Returns the change's error or the
// write's. Polls that arrive meanwhile are answered after the write.
Status change_and_store(AppState& state, const std::function<Status()>& change);

// change_and_store for a change that must not outlive a failed write (admission): `undo` then runs under
// the queue lock, before the polls that waited are answered, so no page sees the change.
Status change_and_store_or_undo(AppState& state, const std::function<Status()>& change,
                                const std::function<void()>& undo);

// Stores the queue while the caller holds the queue lock.
Status store_queue_locked(AppState& state);

// Writes `replacement` and, only once it is stored, makes it the queue, on a new line so no page merges
// into its old copy. The caller holds the queue lock.
Status store_and_replace_queue(AppState& state, Snapshot replacement);

// Stores the queue when it has changed since the last taken text (installer lines, and what is left at
// exit). Takes the queue lock itself.
Status store_unsaved_queue(AppState& state);

// Answers a poll (see take_snapshot_reply) with the queue as the page may see it: once every status-level
// change taken for a write has been written.
void request_snapshot(AppState& state, SnapshotAsk ask, SnapshotAnswer answer);

// The logs of the jobs with these ids (see take_job_logs_text). Takes the queue lock itself.
Result<std::string> read_job_logs(AppState& state, const std::vector<std::string>& ids);

// The wait before installer lines are stored, from the writer's pacing and its last write.
std::chrono::nanoseconds line_save_interval(const QueueWriter& writer);

// Stores the installer lines of one run, shared by the run's log readers: a line marks the queue unsaved,
// and `run` (on a thread of its own) stores it one interval later, together with every line that came
// meanwhile. Once every reader has ended, what is left is stored at once and `run` returns.
class LineSaver {
 public:
  LineSaver(AppState& state, int readers) : state_(state), readers_(readers) {}

  void line_stored();
  void reader_ended();
  void run();
  // Ends `run` without a last write, for a caller whose next save stores the lines anyway, and waits
  // until it has returned.
  void stop();
  // The last failed write's text.
  std::optional<std::string> last_error();

 private:
  AppState& state_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int readers_;
  bool stopping_ = false;
  bool running_ = false;
  std::optional<std::chrono::steady_clock::time_point> unsaved_since_;
  std::optional<std::string> last_error_;
};

}  // namespace vantora
