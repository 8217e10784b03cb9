#pragma once
// Reading the stored queue's row at start-up.
//
// The row is almost always exactly what serialize_snapshot wrote: compact, members in field order, strings
// escaped the writer's way. Such a row is read in one pass over its bytes, and each finished job's text is
// kept as the row holds it, so the first save and the first poll join those texts instead of writing the
// whole history again. Any other row (another member order, blanks, an older form, a damaged or
// hand-edited row) goes to the strict reader (deserialize_snapshot) and gets its answer, refusals
// included: the one-pass reader only accepts rows that serialize_snapshot writes byte for byte, and for
// those the strict reader gives the same queue.
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/queue_text.hpp"
#include "core/records.hpp"

namespace vantora {

struct StoredQueue {
  Snapshot snapshot;
  // Per job of a row in the writer's form: the job's text in the row, which is what serialize_job writes
  // for it, kept for finished jobs only (null for the others). Empty when the strict reader read the row.
  std::vector<JobText> job_texts;
};

// The queue of a row in the writer's own form; nothing for any other text.
std::optional<StoredQueue> read_writer_form(std::string_view text);

// The queue of a stored row: the writer's form in one pass, anything else through the strict reader,
// whose error message is returned unchanged.
Result<StoredQueue> read_stored_row(std::string_view text);

}  // namespace vantora
