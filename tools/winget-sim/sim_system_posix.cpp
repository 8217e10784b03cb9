/*
 * Does the simulator's system work with plain POSIX calls, where file names are byte strings and
 * need no conversion. Output, appended records and the exit code on descriptor 3 share one write
 * loop that bypasses stdio, so stdio is flushed separately before a fork or an exit.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sim_runtime.hpp"
#include "sim_system.hpp"

namespace vantora::sim {
namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::filesystem::path file_path(std::string_view utf8) { return std::filesystem::path(utf8); }

long current_process_id() { return static_cast<long>(::getpid()); }

std::tm utc_time(std::time_t time) {
  std::tm tm{};
  gmtime_r(&time, &tm);
  return tm;
}

void write_stdout(std::string_view bytes) { write_all(1, bytes); }
void write_stderr(std::string_view bytes) { write_all(2, bytes); }

void append_to_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, bytes);
  ::close(fd);
}

FileLock::FileLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // A signal can interrupt the wait; without the retry the constructor would return before the
    // lock is held.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  handle_ = fd;
}

FileLock::~FileLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing drops the flock
}

void exit_with_code(std::uint32_t code) {
  struct stat st {};
  if (::fstat(3, &st) == 0 && S_ISFIFO(st.st_mode)) write_all(3, std::to_string(code));
  std::fflush(nullptr);
  // For code 4608 (0x1200) the pipe gets "4608" and the low byte is 0, so the status becomes 1 and
  // still reads as a failure.
  const int status = static_cast<int>(code & 0xFF);
  ::_exit(status == 0 && code != 0 ? 1 : status);
}

void start_lingering_process(int linger_ms, const std::optional<std::string>& gate) {
  std::fflush(nullptr);
  // The child drops descriptor 3, or a reader of the exit code would see no end of file until the
  // lingering is over. Hold no FileLock here: fork shares its open file, so the child would keep
  // the lock.
  if (::fork() != 0) return;  // the parent (or a failed fork) goes on to exit
  ::close(3);
  linger(linger_ms, gate);
  ::_exit(0);
}

}  // namespace vantora::sim
