#pragma once
// Installer output capture: each output stream of an installer is read line by line on its own thread,
// cleaned and appended to the job's log, where the page's next poll shows it. The lines are stored in the
// database together, at most once per interval, by the run's LineSaver (core/queue_saves.hpp).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "core/queue_saves.hpp"

namespace vantora {

// Output lines a reader keeps per job; the runner's own status messages do not count against it.
inline constexpr std::size_t max_installer_log_entries = 200;
// Characters (code points) a cleaned line keeps, counted after control characters are dropped.
inline constexpr std::size_t max_log_line_chars = 2000;

// Looks up an environment variable: its raw bytes, or nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment, read at each call.
EnvLookup process_environment();

// Cleans a line or an error text before it is stored or shown: control characters except tab dropped,
// cut at 2,000 characters, then the user's folders (USERPROFILE, LOCALAPPDATA, APPDATA, TEMP, in that
// order) replaced by %NAME%. Invalid UTF-8 input is decoded lossily first, so this cannot fail.
std::string sanitize_log_line(std::string_view text);
std::string sanitize_log_line(std::string_view text, const EnvLookup& env);

// One output stream of a running installer.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The raw bytes of the next line without its line feed, nullopt at the end of the stream, or the
  // system's description of a failed read.
  virtual Result<std::optional<std::string>> next_line() = 0;
};

// Appends one cleaned output line to the log of the job with this id, dropping the oldest entry once the
// log holds the limit, in one hold of the queue lock. Nothing is written to the database here.
Status append_installer_line(AppState& state, std::string_view job_id, std::string line);

// Reads a stream to its end, appending every non-blank cleaned line and telling `saver`, which stores the
// lines; the reader counts as ended for `saver` when this returns. A line that cannot be stored (no such
// job, a failed write) does not stop the reading; the last such failure is returned. A read failure ends
// the reader at once.
Status pump_installer_log(AppHandle& app, const std::string& job_id, LineSource& source, LineSaver& saver,
                          const EnvLookup& env);
// The same for a lone reader with a saver of its own; its lines are stored before it returns.
Status pump_installer_log(AppHandle& app, const std::string& job_id, LineSource& source);
Status pump_installer_log(AppHandle& app, const std::string& job_id, LineSource& source,
                          const EnvLookup& env);

}  // namespace vantora
