#include "platform/process.hpp"

#include "platform/error_text.hpp"
#include "platform/linux/posix_calls.hpp"
#include "platform/linux/web_process_environment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <utility>

extern char** environ;

namespace vantora {
namespace {

std::atomic<posix_calls::ReadCall> read_call{nullptr};

ssize_t read_pipe(int fd, void* buffer, std::size_t size) {
  posix_calls::ReadCall call = read_call.load(std::memory_order_relaxed);
  return call != nullptr ? call(fd, buffer, size) : ::read(fd, buffer, size);
}

// Descriptors 0-3 of the child are set up explicitly; everything above is closed in the child.
constexpr int first_free_child_fd = 4;

std::string errno_text_with_code(int error) { return errno_text(error) + " (errno " + std::to_string(error) + ")"; }

std::string start_error_text(const std::string& program, int error) {
  switch (error) {
    case ENOENT:
      return "\"" + program + "\" programı bulunamadı (PATH üzerinde yok)";
    case EACCES:
    case EPERM:
      return "\"" + program + "\" programını çalıştırma izni yok";
    default:
      return "\"" + program + "\" başlatılamadı: " + errno_text_with_code(error);
  }
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);  // never retried: on Linux the descriptor is gone even after EINTR
    fd = -1;
  }
}

// A pipe whose both ends are close-on-exec and lie above the child's fixed descriptors, so the
// dup2 calls of the spawn never see a descriptor that is its own target.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
};

int raise_fd(int fd) {
  if (fd >= first_free_child_fd) return fd;
  int raised = ::fcntl(fd, F_DUPFD_CLOEXEC, first_free_child_fd);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return raised;
}

int make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read = raise_fd(fds[0]);
  pipe.write = raise_fd(fds[1]);
  if (pipe.read < 0 || pipe.write < 0) return errno;
  return 0;
}

// The full code a child wrote on descriptor 3, if it wrote a well-formed one. Read without blocking:
// the child has ended, but a descendant may still hold the pipe open.
std::optional<std::int32_t> read_reported_code(int fd) {
  if (fd < 0) return std::nullopt;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return std::nullopt;
  std::string text;
  char buffer[64];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > 64) return std::nullopt;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  // Decimal, signed or unsigned 32-bit, surrounding blanks and line ends allowed.
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  std::size_t end = text.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::nullopt;
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  long long value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX)) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

std::int32_t exit_code_of(int status, std::optional<std::int32_t> reported) {
  if (WIFSIGNALED(status)) return signal_exit_code_base + WTERMSIG(status);
  int low = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (!reported) return low;
  // A child that failed by its wait status never counts as a success, whatever it wrote.
  if (*reported == 0 && low != 0) return low;
  return *reported;
}

// A descriptor that becomes readable when a child ends (Linux 5.3 and later), owned.
class ChildExitSignal {
 public:
  explicit ChildExitSignal(int pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~ChildExitSignal() { close_fd(fd_); }
  ChildExitSignal(const ChildExitSignal&) = delete;
  ChildExitSignal& operator=(const ChildExitSignal&) = delete;
  bool available() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

posix_calls::ReadCall posix_calls::replace_read(ReadCall call) { return read_call.exchange(call); }

// ---- PipeReader -------------------------------------------------------------------------------

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PipeReader::~PipeReader() { close(); }

void PipeReader::close() { close_fd(fd_); }

Result<std::size_t> PipeReader::read_some(char* buffer, std::size_t capacity) {
  if (fd_ < 0) return Error{errno_text_with_code(EBADF)};
  for (;;) {
    ssize_t n = read_pipe(fd_, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return Error{errno_text_with_code(errno)};
  }
}

PipedChild::PipedChild(int pid, PipeReader out, PipeReader err, PipeReader code)
    : pid_(pid), out_(std::move(out)), err_(std::move(err)), code_(std::move(code)) {}

PipedChild::PipedChild(PipedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      own_group_(other.own_group_),
      code_(std::move(other.code_)),
      waited_(std::exchange(other.waited_, true)) {}

PipedChild::~PipedChild() {
  if (pid_ > 0 && !waited_) {
    // Let go of the outputs first so a child blocked on a full pipe can finish, then reap it.
    out_.close();
    err_.close();
    (void)wait();
  }
}

Result<std::int32_t> PipedChild::wait() {
  if (pid_ <= 0 || waited_) return Error{errno_text_with_code(ECHILD)};
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid_, &status, 0);
    if (done == pid_) break;
    if (done < 0 && errno == EINTR) continue;
    int error = done < 0 ? errno : ECHILD;
    waited_ = true;
    code_.close();
    return Error{errno_text_with_code(error)};
  }
  waited_ = true;
  auto reported = read_reported_code(code_.native_handle());
  code_.close();
  return exit_code_of(status, reported);
}

bool PipedChild::has_exited() {
  if (pid_ <= 0 || waited_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, so its pid (and group) cannot be reused before `wait`.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid_;
}

void PipedChild::end_group() {
  if (pid_ <= 0 || waited_) return;
  // The child is not reaped yet, so its id still names it and its group.
  if (own_group_) ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

Result<PipedChild> spawn_piped(const ChildCommand& command, ChildGroup group) {
  Pipe out, err, code;
  for (Pipe* pipe : {&out, &err, &code}) {
    if (int error = make_pipe(*pipe); error != 0) return Error{start_error_text(command.program, error)};
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return Error{start_error_text(command.program, error)};
  }
  if (int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Error{start_error_text(command.program, error)};
  }

  int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, code.write, 3);
  // Whatever else this process has open (including descriptors some library opened without
  // close-on-exec) stays out of the child.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, first_free_child_fd);

  // The child starts with default signal handling and nothing blocked, whatever the calling thread has.
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigemptyset(&mask);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (group == ChildGroup::own) {
    // A group led by the child: its descendants can be ended with it.
    if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  if (error == 0) error = posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The child sees the user's environment, not the allocator settings made for the page's process.
  std::vector<std::string> environment = user_environment(environ);
  std::vector<char*> envp = environment_pointers(environment);

  pid_t pid = -1;
  if (error == 0) error = posix_spawnp(&pid, command.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return Error{start_error_text(command.program, error)};

  close_fd(out.write);
  close_fd(err.write);
  close_fd(code.write);
  PipedChild child(pid, PipeReader(std::exchange(out.read, -1)), PipeReader(std::exchange(err.read, -1)),
                   PipeReader(std::exchange(code.read, -1)));
  child.own_group_ = group == ChildGroup::own;
  return child;
}

Result<CapturedRun> run_captured(const ChildCommand& command) { return run_captured(command, QueryLimits{}); }

Result<CapturedRun> run_captured(const ChildCommand& command, const QueryLimits& limits) {
  using Clock = std::chrono::steady_clock;
  auto spawned = spawn_piped(command, ChildGroup::own);
  if (!spawned) return Error{spawned.error()};
  PipedChild& child = *spawned;
  // Readable once the child has ended; without it (an old kernel) the loop looks every few milliseconds.
  ChildExitSignal exit_signal(child.pid());

  CapturedRun run;
  std::array<PipeReader*, 2> pipes{&child.out(), &child.err()};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  std::array<char, 65536> buffer;
  std::optional<std::string> read_error;
  std::optional<std::string> limit_error;
  const Clock::time_point run_deadline = Clock::now() + limits.run_limit;
  std::optional<Clock::time_point> pipe_deadline;  // set when the child has exited

  for (;;) {
    const Clock::time_point now = Clock::now();
    if (!pipe_deadline && child.has_exited()) pipe_deadline = now + limits.pipe_grace;
    const bool open = pipes[0]->is_open() || pipes[1]->is_open();
    if (pipe_deadline && (!open || now >= *pipe_deadline)) break;  // what a leftover holds is let go
    if (!pipe_deadline && now >= run_deadline) {
      limit_error = query_run_limit_error(command.program, limits.run_limit);
      break;
    }

    const Clock::time_point deadline = pipe_deadline.value_or(run_deadline);
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (!pipe_deadline && !exit_signal.available()) wait = std::min(wait, std::chrono::milliseconds(5));
    std::array<pollfd, 3> polled{};
    std::array<int, 3> which{};
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      if (!pipes[i]->is_open()) continue;
      polled[count] = pollfd{pipes[i]->native_handle(), POLLIN, 0};
      which[count++] = i;
    }
    if (!pipe_deadline && exit_signal.available()) {
      polled[count] = pollfd{exit_signal.fd(), POLLIN, 0};
      which[count++] = -1;
    }
    int ready = ::poll(polled.data(), count, static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      read_error = errno_text_with_code(errno);
      break;
    }
    for (nfds_t k = 0; k < count && !read_error && !limit_error; ++k) {
      if (polled[k].revents == 0 || which[k] < 0) continue;
      const int i = which[k];
      auto n = pipes[i]->read_some(buffer.data(), buffer.size());
      if (!n) {
        read_error = n.error();
      } else if (*n == 0) {
        pipes[i]->close();
      } else if (run.out.size() + run.err.size() + *n > limits.output_cap) {
        limit_error = query_output_cap_error(command.program, limits.output_cap);
      } else {
        sinks[i]->append(buffer.data(), *n);
      }
    }
    if (read_error || limit_error) break;
  }

  if (limit_error || read_error) {
    // A query that failed is ended with everything it started; the destructor reaps it.
    child.end_group();
    if (limit_error) return Error{*limit_error};
    return Error{"\"" + command.program + "\" çıktısı okunamadı: " + *read_error};
  }
  // A descendant may still hold the outputs: this side lets go of them.
  child.out().close();
  child.err().close();
  auto code = child.wait();
  if (!code) return Error{code.error()};
  run.exit_code = *code;
  return run;
}

}  // namespace vantora
