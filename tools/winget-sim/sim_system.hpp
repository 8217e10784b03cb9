#pragma once
// What the simulator asks of the operating system, on Linux and on Windows. Every text that names a
// file (an argument, an environment variable, a member of the state) is UTF-8, whatever code page the
// system uses, and is turned into a path only here.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora::sim {

// The arguments after the program name, as UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// The variable's value as UTF-8; nothing when it is unset or empty.
std::optional<std::string> environment_text(const char* name);

std::filesystem::path file_path(std::string_view utf8);

long current_process_id();

std::tm utc_time(std::time_t time);

// Writes all bytes to standard output or standard error, unchanged (no line-end translation); errors are
// ignored (the reader may be gone).
void write_stdout(std::string_view bytes);
void write_stderr(std::string_view bytes);

// Appends the bytes to the file in one write, creating it when needed, so that records appended by
// processes at the same time stay whole. Errors are ignored.
void append_to_file(const std::string& path, std::string_view bytes);

// Exclusive hold of a lock file for as long as the object lives; other processes wait for it.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::intptr_t handle_ = -1;
};

// Leaves with the full 32-bit exit code. On Windows the code is the process's own exit code; on Linux it
// is written in decimal to descriptor 3 when that is a pipe, and the exit status is its low byte (1 when
// the low byte is 0 but the code is not).
[[noreturn]] void exit_with_code(std::uint32_t code);

// Starts a process that holds standard output and standard error open for `linger_ms` and while `gate`
// exists, as an installer's background service would, and does not wait for it. It holds no exit-code
// pipe. On Windows it is this program started again with `lingering_process_flag`.
void start_lingering_process(int linger_ms, const std::optional<std::string>& gate);

inline constexpr std::string_view lingering_process_flag = "--sim-linger";

}  // namespace vantora::sim
