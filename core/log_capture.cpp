/*
 * Cleans installer output and appends it to a job's log. The pump takes raw lines from a
 * LineSource, passes each through sanitize_log_line and stores it under the queue lock, then tells
 * the LineSaver that there is something to save. Callers with several streams share one saver; the
 * overloads without a saver create their own and run it on a second thread.
 */
#include "core/log_capture.hpp"

#include <array>
#include <mutex>
#include <thread>
#include <utility>

#include "core/queue_texts.hpp"
#include "core/text.hpp"
#include "platform/environment.hpp"

namespace vantora {
namespace {

// Length of the UTF-8 sequence that starts with this lead byte (the text is valid UTF-8 here).
std::size_t sequence_length(unsigned char lead) {
  // The lead byte alone decides: 0x41 gives 1, 0xC4 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

bool is_dropped_control(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return (lead < 0x20 && lead != '\t') || lead == 0x7F;
  // U+0080..U+009F are encoded as C2 80..C2 9F.
  return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// The needle must not be empty: find would keep returning the same position and the loop would not
// end. Replaced text is not searched again.
void replace_all(std::string& text, std::string_view needle, std::string_view replacement) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
    out.append(text, from, at - from);
    out.append(replacement);
    from = at + needle.size();
  }
  // A match moves `from` past a non-empty needle, so zero means nothing was found and the text can
  // stay as it is.
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

}  // namespace

EnvLookup process_environment() { return [](std::string_view name) { return environment_variable(name); }; }

std::string sanitize_log_line(std::string_view text) { return sanitize_log_line(text, process_environment()); }

std::string sanitize_log_line(std::string_view text, const EnvLookup& env) {
  const std::string decoded = decode_utf8_lossy(text);
  std::string cleaned;
  // 2,000 characters of at most 4 bytes need 8,000 bytes, so the cap of 8,192 avoids regrowth
  // without reserving for a huge line.
  cleaned.reserve(decoded.size() < 8192 ? decoded.size() : 8192);
  std::size_t kept = 0;
  for (std::size_t at = 0; at < decoded.size() && kept < max_log_line_chars;) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(decoded[at]));
    const std::string_view sequence(decoded.data() + at, length);
    at += length;
    if (is_dropped_control(sequence)) continue;
    cleaned.append(sequence);
    ++kept;
  }
  static constexpr std::array<std::string_view, 4> hidden_folders = {"USERPROFILE", "LOCALAPPDATA", "APPDATA",
                                                                     "TEMP"};
  // The order shows in the result: with a profile at C:\Users\x, the path
  // C:\Users\x\AppData\Local\a becomes %USERPROFILE%\AppData\Local\a, and LOCALAPPDATA no longer
  // matches.
  for (std::string_view name : hidden_folders) {
    const std::optional<std::string> value = env(name);
    if (!value || value->empty() || !is_valid_utf8(*value)) continue;
    replace_all(cleaned, *value, "%" + std::string(name) + "%");
  }
  return cleaned;
}

Status append_installer_line(AppState& state, std::string_view job_id, std::string line) {
  std::lock_guard lock(state.queue_mutex);
  Job* job = change_job(state, job_id);
  if (job == nullptr) return Error{std::string(texts::job_not_found)};
  // Making room before the append keeps a log of 200 entries at 200.
  if (job->logs.size() >= max_installer_log_entries) job->logs.erase(job->logs.begin());
  job->logs.push_back(std::move(line));
  return {};
}

Status pump_installer_log(AppHandle& app, const std::string& job_id, LineSource& source, LineSaver& saver,
                          const EnvLookup& env) {
  // The destructor reports the end of the reader on every way out, including the early return
  // after a failed read.
  struct EndOfReader {
    LineSaver& saver;
    ~EndOfReader() { saver.reader_ended(); }
  } end_of_reader{saver};
  std::optional<std::string> last_line_error;
  for (;;) {
    Result<std::optional<std::string>> line = source.next_line();
    if (!line) return Error{line.error()};
    if (!line->has_value()) break;
    std::string cleaned = sanitize_log_line(**line, env);
    // Tested after cleaning, so a line made up only of control characters counts as blank.
    if (trim_whitespace(cleaned).empty()) continue;
    Status stored = append_installer_line(app.state(), job_id, std::move(cleaned));
    if (stored) saver.line_stored();
    else last_line_error = stored.error();
  }
  // A save failure takes precedence over an earlier failure to append a line.
  if (std::optional<std::string> unsaved = saver.last_error()) last_line_error = std::move(unsaved);
  if (last_line_error) return Error{*last_line_error};
  return {};
}

Status pump_installer_log(AppHandle& app, const std::string& job_id, LineSource& source) {
  return pump_installer_log(app, job_id, source, process_environment());
}

Status pump_installer_log(AppHandle& app, const std::string& job_id, LineSource& source, const EnvLookup& env) {
  LineSaver saver(app.state(), 1);
  std::thread saving([&saver] { saver.run(); });
  Status read = pump_installer_log(app, job_id, source, saver, env);
  // Waits for the saver's thread to finish; only then is its last error final.
  saving.join();
  if (!read) return read;
  // Asked again because the last save may fail after the pump has already looked.
  if (std::optional<std::string> unsaved = saver.last_error()) return Error{*unsaved};
  return {};
}

}  // namespace vantora
