#pragma once
// Child processes: started by bare program name found on PATH (never through a shell), standard input
// from the null device. Two ways of running: a query, to completion with both outputs captured; or an
// installer, with both outputs handed to the caller as pipes, no time-out, never killed.
//
// A query is bounded (QueryLimits): once its own child has exited, a descendant that keeps the outputs
// open gets a short grace and the run goes on with what was read; a query still running past the run
// limit, or printing more than the output cap, is ended together with every process it started and
// reported as a failure.
//
// Every pipe is created close-on-exec and a Linux child closes every descriptor above 3 before it starts,
// so a child never inherits another child's pipes and every reader sees its end of stream as soon as
// its own child (and that child's descendants) let go of it.
//
// On Windows the program is searched on PATH only (never in the current folder) and started hidden
// (CREATE_NO_WINDOW); each child inherits exactly its own three standard handles.
//
// Exit codes are the full 32-bit codes Windows programs use (3010, 0x8A150109...). On Linux each child
// gets a private pipe on descriptor 3 on which it may write its code in decimal before it exits; that
// value wins over the 8-bit wait status, except that a reported 0 never hides a failing status. A child
// ended by a signal reads as 128 + the signal number, never as 0.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantora {

struct ChildCommand {
  std::string program;  // bare file name, e.g. "winget.exe"
  std::vector<std::string> args;
};

struct CapturedRun {
  std::string out;  // raw bytes, undecoded
  std::string err;
  std::int32_t exit_code = 0;  // the 32-bit code; 0x8A150014 reads as its signed bit pattern
};

// The code given to a child that a signal ended (Linux only): 128 + signal number.
inline constexpr std::int32_t signal_exit_code_base = 128;

// How long a query's descendants may hold its outputs open after the query itself has exited.
inline constexpr std::chrono::milliseconds query_pipe_grace{5000};
// How long a query may run at all; WinGet's slowest query (a first source update) takes well under it.
inline constexpr std::chrono::milliseconds query_run_limit = std::chrono::minutes(10);
// How much a query may print, both outputs together; WinGet's tables take a few hundred kilobytes.
inline constexpr std::size_t query_output_cap = std::size_t{32} << 20;

struct QueryLimits {
  std::chrono::milliseconds pipe_grace = query_pipe_grace;
  std::chrono::milliseconds run_limit = query_run_limit;
  std::size_t output_cap = query_output_cap;
};

// Runs the child to its end, reading both outputs at the same time (no deadlock whatever their size),
// then takes its exit code, within the limits above. The error is the system's description of a failure
// to start it or to read its output, or which limit ended it; a failure is reported, never fatal.
Result<CapturedRun> run_captured(const ChildCommand& command);
Result<CapturedRun> run_captured(const ChildCommand& command, const QueryLimits& limits);

// The error texts of a query ended at a limit.
std::string query_run_limit_error(std::string_view program, std::chrono::milliseconds limit);
std::string query_output_cap_error(std::string_view program, std::size_t cap);

#ifdef _WIN32
using native_pipe = void*;  // HANDLE
inline constexpr native_pipe no_native_pipe = nullptr;
#else
using native_pipe = int;  // file descriptor
inline constexpr native_pipe no_native_pipe = -1;
#endif

// The reading end of one pipe, owned: closed when destroyed.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(native_pipe fd) : fd_(fd) {}
  PipeReader(PipeReader&& other) noexcept : fd_(other.fd_) { other.fd_ = no_native_pipe; }
  PipeReader& operator=(PipeReader&& other) noexcept;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader();

  bool is_open() const { return fd_ != no_native_pipe; }
  native_pipe native_handle() const { return fd_; }
  void close();

  // Reads up to `capacity` bytes, repeating interrupted reads. 0 means end of stream (every writer has
  // closed its end). The error is the system's description of the failure.
  Result<std::size_t> read_some(char* buffer, std::size_t capacity);

 private:
  native_pipe fd_ = no_native_pipe;
};

// Cuts a pipe's bytes into lines at each line feed. The line feed and one carriage return right before
// it are removed; the bytes are left undecoded. A last line without a line feed is returned too.
// A line longer than the buffer is gathered whole.
class LineReader {
 public:
  explicit LineReader(PipeReader& source, std::size_t buffer_size = 8192);

  // The next line; no value at the end of the stream; the error of a failed read. After an error or the
  // end of the stream every further call returns no value.
  Result<std::optional<std::string>> read_line();

 private:
  PipeReader& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool finished_ = false;
};

// Whether a child leads a process group of its own (on Windows: a job object), so that it can be ended
// together with every process it starts. Only queries are started so; installers share the program's.
enum class ChildGroup { shared, own };

// A started child whose standard output and standard error are pipes for the caller to read.
class PipedChild {
 public:
  PipedChild(PipedChild&& other) noexcept;
  PipedChild& operator=(PipedChild&&) = delete;
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;
  // A child that was never waited for is waited for here (it is never killed).
  ~PipedChild();

  // The pipes; move them to the threads that read them.
  PipeReader& out() { return out_; }
  PipeReader& err() { return err_; }
  // The process id; -1 once moved from.
  int pid() const { return pid_; }

  // Waits for this child only and gives its 32-bit exit code. Call once; the error is the system's
  // description of a failed wait.
  Result<std::int32_t> wait();

  // Whether the child has ended, without waiting and without taking its exit code.
  bool has_exited();
  // Ends the child and, when it was started with a group of its own, every process of that group. Only
  // for queries; an installer is never ended.
  void end_group();

 private:
  friend Result<PipedChild> spawn_piped(const ChildCommand& command, ChildGroup group);

  int pid_ = -1;
  PipeReader out_;
  PipeReader err_;
#ifdef _WIN32
 public:
  void* native_process() const { return process_; }  // HANDLE of the process

 private:
  PipedChild(int pid, void* process, void* job, PipeReader out, PipeReader err);
  void* process_ = nullptr;  // HANDLE of the process
  void* job_ = nullptr;      // HANDLE of its job object, for a child with a group of its own
#else
  bool own_group_ = false;
  PipedChild(int pid, PipeReader out, PipeReader err, PipeReader code);
  PipeReader code_;  // descriptor 3 of the child
#endif
  bool waited_ = false;
};

// The command line CreateProcessW gets for a program path and its arguments: each one quoted so that
// the child's standard parsing gives back exactly the same list (blanks, quotes, backslashes, empty
// arguments). Portable, so that it is tested everywhere.
std::string windows_command_line(std::string_view program_path, const std::vector<std::string>& args);

// Starts the child with its two outputs as pipes. The error is the system's description of a failure
// to start it (for a program that is not on PATH it names the program).
Result<PipedChild> spawn_piped(const ChildCommand& command, ChildGroup group = ChildGroup::shared);

}  // namespace vantora
