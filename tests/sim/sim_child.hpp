#pragma once
// Runs a simulator binary as a child the way the process layer does: stdin from the null device, stdout
// and stderr captured, and the full 32-bit exit code. On Linux that code comes over a pipe on fd 3 and
// the wait status holds its low byte; on Windows it is the process's own exit code.
#ifdef _WIN32
#include <thread>

#include "platform/process.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantora::test_support {

struct ChildRun {
  std::string out;
  std::string err;
  std::optional<std::uint32_t> full_code;  // Linux: what the child wrote on fd 3; Windows: its exit code
  std::int64_t exit_status = -1;           // Linux: WEXITSTATUS, or -1 after a signal; Windows: the exit code
};

#ifdef _WIN32
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args) {
    auto started = spawn_piped(ChildCommand{program, args});
    if (!started.ok()) throw std::runtime_error(started.error());
    child_.emplace(std::move(*started));
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Drains both pipes to their end, then waits for the child.
  ChildRun wait() {
    ChildRun run;
    auto drain = [](PipeReader& pipe, std::string& sink) {
      char buffer[8192];
      for (;;) {
        auto n = pipe.read_some(buffer, sizeof buffer);
        if (!n.ok() || *n == 0) return;
        sink.append(buffer, *n);
      }
    };
    std::thread err_thread([&] { drain(child_->err(), run.err); });
    drain(child_->out(), run.out);
    err_thread.join();
    auto code = child_->wait();
    if (code.ok()) {
      run.full_code = static_cast<std::uint32_t>(*code);
      run.exit_status = static_cast<std::uint32_t>(*code);
    }
    return run;
  }

 private:
  std::optional<PipedChild> child_;
};

inline ChildRun run_child(const std::string& program, const std::vector<std::string>& args) {
  Child child(program, args);
  return child.wait();
}
#else
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, bool with_fd3 = true) {
    int out[2], err[2], code[2];
    if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC) || ::pipe2(code, O_CLOEXEC)) {
      throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (with_fd3) posix_spawn_file_actions_adddup2(&actions, code[1], 3);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ::close(code[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
    fds_[2] = code[0];
    if (rc != 0) {
      close_all();
      throw std::runtime_error("posix_spawnp failed: " + std::to_string(rc));
    }
  }

  ~Child() {
    if (pid_ > 0) wait();
    close_all();
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Drains all three pipes to their end, then reaps the child.
  ChildRun wait() {
    ChildRun run;
    std::string code_text;
    std::string* sinks[3] = {&run.out, &run.err, &code_text};
    while (fds_[0] >= 0 || fds_[1] >= 0 || fds_[2] >= 0) {
      pollfd polls[3];
      for (int i = 0; i < 3; ++i) polls[i] = {fds_[i], POLLIN, 0};
      if (::poll(polls, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 3; ++i) {
        if (fds_[i] < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[8192];
        const ssize_t n = ::read(fds_[i], buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          ::close(fds_[i]);
          fds_[i] = -1;
        }
      }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!code_text.empty()) run.full_code = static_cast<std::uint32_t>(std::stoull(code_text));
    return run;
  }

 private:
  void close_all() {
    for (int& fd : fds_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int fds_[3] = {-1, -1, -1};
};

inline ChildRun run_child(const std::string& program, const std::vector<std::string>& args, bool with_fd3 = true) {
  Child child(program, args, with_fd3);
  return child.wait();
}
#endif

inline ChildRun run_winget(const std::vector<std::string>& args) { return run_child("winget.exe", args); }

}  // namespace vantora::test_support
