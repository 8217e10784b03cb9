/*
 * Moves queue changes into the stored row and holds polls back until those changes are written. A
 * change runs under the queue lock, its text is taken with a ticket in the same hold, and the
 * write follows under the writer's mutex; meanwhile a count of unwritten changes parks arriving
 * polls in the ledger. Installer lines take a slower path: LineSaver waits out an interval, then
 * saves if the queue's revision has moved, without parking polls. Locks go queue first, writer
 * second, so a payload must not reach for the queue lock.
 */
#include "core/queue_saves.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/app_state.hpp"
#include "core/store.hpp"

namespace vantora {
namespace {

using Clock = std::chrono::steady_clock;

struct PendingWrite {
  std::uint64_t ticket = 0;
  QueueText text;
};

// The queue's text with the next ticket. The caller holds the queue lock.
Result<PendingWrite> take_for_write(AppState& state) {
  Result<QueueText> text = take_queue_text(state);
  if (!text) return Error{text.error()};
  QueueLedger& ledger = state.queue_ledger;
  ledger.taken_revision = ledger.revision;
  return PendingWrite{++ledger.next_ticket, std::move(text).value()};
}

// Writes a taken text unless a newer one is already stored; the newer text holds every change the older
// one did, since it was taken later under the same lock.
Status write_in_order(AppState& state, std::uint64_t ticket, const std::function<std::string()>& payload) {
  // Tickets start at 1 and `written_ticket` at 0, so the first text is not skipped. With ticket 6
  // written, a late 5 returns success, since the row is already newer. A failed write leaves
  // `written_ticket` alone, so an older text still waiting can be stored.
  QueueWriter& writer = state.queue_writer;
  std::lock_guard lock(writer.mutex);
  if (ticket <= writer.written_ticket) return {};
  const Clock::time_point started = Clock::now();
  const Status written = write_snapshot_text(state.db_path, payload());
  writer.last_write_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
  ++writer.writes;
  if (written) writer.written_ticket = ticket;
  return written;
}

Status write_in_order(AppState& state, const PendingWrite& pending) {
  return write_in_order(state, pending.ticket, [&] { return join_queue_text(pending.text); });
}

Result<std::string> reply_text(const Result<SnapshotReplyParts>& parts) {
  if (!parts) return Error{parts.error()};
  return snapshot_reply_text(*parts);
}

// Ends a status-level write; the last one to end answers the polls that waited for it.
void end_unwritten_change(AppState& state) {
  std::vector<std::pair<SnapshotAnswer, Result<SnapshotReplyParts>>> answers;
  {
    std::lock_guard lock(state.queue_mutex);
    QueueLedger& ledger = state.queue_ledger;
    // With two writes under way, the first to end leaves 1 and returns; the second reaches 0 and
    // answers. Replies are taken now, not when the poll came, so they reflect an `undo`.
    if (--ledger.unwritten_changes > 0) return;
    for (auto& [ask, answer] : ledger.waiting_polls) {
      answers.emplace_back(std::move(answer), take_snapshot_reply(state, ask));
    }
    ledger.waiting_polls.clear();
  }
  for (auto& [answer, parts] : answers) answer(reply_text(parts));
}

}  // namespace

Status change_and_store(AppState& state, const std::function<Status()>& change) {
  return change_and_store_or_undo(state, change, [] {});
}

Status change_and_store_or_undo(AppState& state, const std::function<Status()>& change,
                                const std::function<void()>& undo) {
  std::optional<PendingWrite> pending;
  {
    std::lock_guard lock(state.queue_mutex);
    // A failed change returns without `undo`, so it must itself leave the queue as it found it.
    if (Status changed = change(); !changed) return changed;
    Result<PendingWrite> taken = take_for_write(state);
    if (!taken) {
      undo();
      return Error{taken.error()};
    }
    pending = std::move(taken).value();
    // Counted in the same hold as the change, so no poll can slip in and show it unwritten.
    ++state.queue_ledger.unwritten_changes;
  }
  const Status written = write_in_order(state, *pending);
  if (!written) {
    std::lock_guard lock(state.queue_mutex);
    undo();
  }
  end_unwritten_change(state);
  return written;
}

Status store_queue_locked(AppState& state) {
  Result<PendingWrite> pending = take_for_write(state);
  if (!pending) return Error{pending.error()};
  return write_in_order(state, *pending);
}

Status store_and_replace_queue(AppState& state, Snapshot replacement) {
  const Result<std::string> payload = serialize_snapshot(replacement);
  if (!payload) return Error{payload.error()};
  // Drawn before the write so that a text taken earlier but still waiting is skipped afterwards
  // and cannot put the old queue back.
  const std::uint64_t ticket = ++state.queue_ledger.next_ticket;
  if (Status written = write_in_order(state, ticket, [&] { return *payload; }); !written) return written;
  state.queue = std::move(replacement);
  start_new_line(state);
  // The row already holds this queue; without this, store_unsaved_queue would write it again.
  state.queue_ledger.taken_revision = state.queue_ledger.revision;
  return {};
}

Status store_unsaved_queue(AppState& state) {
  std::optional<PendingWrite> pending;
  {
    std::lock_guard lock(state.queue_mutex);
    if (queue_revision(state) == state.queue_ledger.taken_revision) return {};
    Result<PendingWrite> taken = take_for_write(state);
    if (!taken) return Error{taken.error()};
    pending = std::move(taken).value();
  }
  return write_in_order(state, *pending);
}

void request_snapshot(AppState& state, SnapshotAsk ask, SnapshotAnswer answer) {
  std::optional<Result<SnapshotReplyParts>> parts;
  {
    std::lock_guard lock(state.queue_mutex);
    QueueLedger& ledger = state.queue_ledger;
    if (ledger.unwritten_changes > 0) {
      ledger.waiting_polls.emplace_back(std::move(ask), std::move(answer));
      return;
    }
    parts.emplace(take_snapshot_reply(state, ask));
  }
  answer(reply_text(*parts));
}

Result<std::string> read_job_logs(AppState& state, const std::vector<std::string>& ids) {
  std::lock_guard lock(state.queue_mutex);
  return take_job_logs_text(state, ids);
}

// With the default pacing, a 40 ms write gives a 400 ms wait, while a 10 ms write gives 100 ms and
// is raised to 250 ms.
std::chrono::nanoseconds line_save_interval(const QueueWriter& writer) {
  const std::chrono::nanoseconds floor = writer.pacing.min_interval;
  const std::chrono::nanoseconds paced{writer.last_write_ns.load() * writer.pacing.duration_factor};
  return std::max(floor, paced);
}

void LineSaver::line_stored() {
  {
    std::lock_guard lock(mutex_);
    // The first unsaved line fixes the due time; later ones must not push it back, or steady
    // output would postpone the save forever.
    if (unsaved_since_) return;
    unsaved_since_ = Clock::now();
  }
  changed_.notify_all();
}

void LineSaver::reader_ended() {
  {
    std::lock_guard lock(mutex_);
    --readers_;
  }
  changed_.notify_all();
}

std::optional<std::string> LineSaver::last_error() {
  std::lock_guard lock(mutex_);
  return last_error_;
}

void LineSaver::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !running_; });
}

void LineSaver::run() {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  running_ = true;
  const auto done = [&] { return stopping_ || readers_ <= 0; };
  for (;;) {
    changed_.wait(lock, [&] { return unsaved_since_.has_value() || done(); });
    if (stopping_ || !unsaved_since_) break;
    // Lines that come meanwhile join this save; a status change in between stores them sooner, and then
    // this save finds nothing left to write.
    const Clock::time_point due =
        *unsaved_since_ + std::chrono::duration_cast<Clock::duration>(line_save_interval(state_.queue_writer));
    // Wakes early when the last reader ends, so the remaining lines are saved without waiting out
    // the interval.
    changed_.wait_until(lock, due, done);
    if (stopping_) break;
    // Cleared before the save, so a line arriving during the write marks the queue again and gets
    // another round.
    unsaved_since_.reset();
    lock.unlock();
    const Status saved = store_unsaved_queue(state_);
    lock.lock();
    if (!saved) last_error_ = saved.error();
  }
  running_ = false;
  changed_.notify_all();
}

}  // namespace vantora
