/*
 * Starts programs with their standard output and error on pipes and, for a bounded query, collects
 * both under a time limit and an output cap. spawn_piped resolves the program, builds the pipes
 * and hands their read ends, the process handle and an optional job to a PipedChild, which owns
 * them from then on. run_captured adds QueryOutputs: two worker threads fill the run's strings
 * while the calling thread waits on the process and on an event the workers raise. The workers
 * read through pointers into the child, so they must have ended before the child or its pipes go
 * away.
 */
#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/error_text.hpp"
#include "platform/windows/win_text.hpp"

namespace vantora {
namespace {

// spawn_piped passes ERROR_FILE_NOT_FOUND itself when the PATH search finds nothing, so a failed
// search and a file that is gone by the time of CreateProcessW read the same to the user.
std::string start_error_text(const std::string& program, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "\"" + program + "\" programı bulunamadı (PATH üzerinde yok)";
    case ERROR_ACCESS_DENIED:
      return "\"" + program + "\" programını çalıştırma izni yok";
    default:
      return "\"" + program + "\" başlatılamadı: " + win::error_text(error);
  }
}

// Accepts a drive path with a separator after the colon, or a path starting with two backslashes.
// "C:\bin" passes; "C:bin" and "\bin" do not, because Windows resolves them against a current
// folder or drive.
bool is_absolute(std::wstring_view dir) {
  return (dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/')) ||
         (dir.size() >= 2 && dir[0] == L'\\' && dir[1] == L'\\');
}

// The program's full path from the PATH folders, in order. Empty and relative entries are skipped, so
// the current folder is never searched.
std::optional<std::wstring> find_on_path(const std::string& program) {
  std::wstring name = win::widen(program);
  // A name that holds a separator skips the search and is returned without an existence check, so
  // a wrong path shows up only when CreateProcessW fails.
  if (name.find_first_of(L"\\/") != std::wstring::npos) return name;
  // With no buffer the call returns the length including the terminating null; the second call
  // returns it without. A PATH of 10 characters gives 11 and then 10, so the resize drops the
  // null.
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t start = 0;
  // The last entry sets start to one past the size, which ends the loop. For "C:\a;D:\b" (size 9)
  // start goes 0, 5, 10. A trailing semicolon gives one more entry, which is empty and skipped.
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    // A quoted entry would fail is_absolute because of its leading quote. The size check keeps a
    // lone quote from counting as both ends.
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty() || !is_absolute(dir)) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    // Just the exact name is looked for; no extension is appended.
    std::wstring candidate = dir + name;
    DWORD attributes = GetFileAttributesW(candidate.c_str());
    // A folder that bears the program's name must not end the search.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return std::nullopt;
}

// Closes its handle on every early return of spawn_piped; release() gives the handle away instead.
// Both null and INVALID_HANDLE_VALUE count as empty, since CreateFileW reports failure with the
// second and the other calls used here leave null.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  HANDLE release() { return std::exchange(h, nullptr); }
};

}  // namespace

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
  // Without the self check, close() would destroy the very handle that is to be kept.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, no_native_pipe);
  }
  return *this;
}

PipeReader::~PipeReader() { close(); }

// May be called repeatedly: PipedChild's destructor closes its readers early, and their own
// destructors call this again.
void PipeReader::close() {
  if (fd_ != no_native_pipe) {
    CloseHandle(fd_);
    fd_ = no_native_pipe;
  }
}

Result<std::size_t> PipeReader::read_some(char* buffer, std::size_t capacity) {
  if (fd_ == no_native_pipe) return Error{win::error_text(ERROR_INVALID_HANDLE)};
  // ReadFile counts in a DWORD, so a plain cast of a 4 GiB capacity would ask for 0 bytes. The
  // clamp means a call may fill less than the buffer, which callers must expect anyway.
  DWORD chunk = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (ReadFile(fd_, buffer, chunk, &read, nullptr)) return static_cast<std::size_t>(read);
  DWORD error = GetLastError();
  // The writer closed its end: that is the end of the stream, not a failure.
  if (error == ERROR_BROKEN_PIPE) return std::size_t{0};
  return Error{win::error_text(error)};
}

// Takes ownership of both raw handles. The job may be null, and then end_group can end the child
// alone.
PipedChild::PipedChild(int pid, void* process, void* job, PipeReader out, PipeReader err)
    : pid_(pid), out_(std::move(out)), err_(std::move(err)), process_(process), job_(job) {}

// The source is left with no process and waited_ set, so its destructor neither waits nor closes
// anything.
PipedChild::PipedChild(PipedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      process_(std::exchange(other.process_, nullptr)),
      job_(std::exchange(other.job_, nullptr)),
      waited_(std::exchange(other.waited_, true)) {}

PipedChild::~PipedChild() {
  // The pipes are closed before the wait because a child blocked on a full pipe that nobody reads
  // would never exit. The wait itself has no time limit.
  if (process_ != nullptr && !waited_) {
    out_.close();
    err_.close();
    (void)wait();
  }
  if (process_ != nullptr) CloseHandle(process_);
  // The job is created without kill-on-close: closing it ends nothing.
  if (job_ != nullptr) CloseHandle(job_);
}

// A zero timeout makes this a poll. After wait() or a move it answers true without looking at the
// process.
bool PipedChild::has_exited() {
  if (process_ == nullptr || waited_) return true;
  return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

void PipedChild::end_group() {
  if (process_ == nullptr || waited_) return;
  // The job holds the child and everything it started (unless a descendant broke away).
  if (job_ != nullptr) TerminateJobObject(job_, ERROR_TIMEOUT);
  // This also covers a child without a job. Termination is only requested here, so wait() is still
  // needed; ERROR_TIMEOUT becomes the exit code it reports.
  TerminateProcess(process_, ERROR_TIMEOUT);
}

Result<std::int32_t> PipedChild::wait() {
  if (process_ == nullptr || waited_) return Error{win::error_text(ERROR_INVALID_HANDLE)};
  // Set before the wait, so wait() works once even when it fails, and the destructor does not wait
  // a second time.
  waited_ = true;
  if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) return Error{win::error_text(GetLastError())};
  DWORD code = 0;
  if (!GetExitCodeProcess(process_, &code)) return Error{win::error_text(GetLastError())};
  // Codes with the top bit set become negative: 0xC0000005 is returned as -1073741819.
  return static_cast<std::int32_t>(code);
}

Result<PipedChild> spawn_piped(const ChildCommand& command, ChildGroup group) {
  auto path = find_on_path(command.program);
  if (!path) return Error{start_error_text(command.program, ERROR_FILE_NOT_FOUND)};

  // Every handle is created non-inheritable; the child gets exactly the three in its handle list, so a
  // child started at the same moment on another thread never receives these pipes.
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // When this function returns, these guards close our copies of the write ends. If one stayed
  // open here, the reader would never see the broken pipe that marks the end of the stream.
  Handle null_input, out_read, out_write, err_read, err_write;
  null_input.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &plain, OPEN_EXISTING, 0, nullptr);
  if (null_input.h == INVALID_HANDLE_VALUE) return Error{start_error_text(command.program, GetLastError())};
  if (!CreatePipe(&out_read.h, &out_write.h, &plain, 0) || !CreatePipe(&err_read.h, &err_write.h, &plain, 0)) {
    return Error{start_error_text(command.program, GetLastError())};
  }
  // Handles named in the attribute list must be inheritable themselves. The list keeps a pointer
  // to this array, so the array has to live until CreateProcessW has run.
  HANDLE inherited[3] = {null_input.h, out_write.h, err_write.h};
  for (HANDLE h : inherited) {
    if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return Error{start_error_text(command.program, GetLastError())};
    }
  }

  SIZE_T list_size = 0;
  // This call is expected to fail; it only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_storage(list_size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
    return Error{start_error_text(command.program, GetLastError())};
  }
  // Created only once the list is initialized, and declared after list_storage so that the list is
  // deleted before its memory is freed.
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } list_guard{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                 nullptr)) {
    return Error{start_error_text(command.program, GetLastError())};
  }

  STARTUPINFOEXW startup{};
  // The size must be that of the extended structure, matching EXTENDED_STARTUPINFO_PRESENT below;
  // otherwise the handle list would not be honoured.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.h;
  startup.StartupInfo.hStdOutput = out_write.h;
  startup.StartupInfo.hStdError = err_write.h;
  startup.lpAttributeList = list;

  // A query's child starts suspended inside a job of its own, so that everything it starts is in the job
  // before it can start anything.
  Handle job;
  // A job that cannot be created is not an error: the handle stays null and the child starts
  // unsuspended.
  if (group == ChildGroup::own) job.h = CreateJobObjectW(nullptr, nullptr);
  const DWORD suspended = job.h != nullptr ? CREATE_SUSPENDED : 0;

  // CreateProcessW may write into the command line, so it gets a mutable buffer. The resolved path
  // is passed separately, which keeps Windows from doing a search of its own.
  std::wstring command_line = win::widen(windows_command_line(win::narrow(*path), command.args));
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | suspended, nullptr, nullptr,
                      &startup.StartupInfo, &process)) {
    return Error{start_error_text(command.program, GetLastError())};
  }
  if (job.h != nullptr) {
    // Without the job (a program that may not nest jobs) the child alone can be ended.
    if (!AssignProcessToJobObject(job.h, process.hProcess)) {
      CloseHandle(job.h);
      job.h = nullptr;
    }
    // Needed whether or not the job took the child, since a suspended child would never run.
    ResumeThread(process.hThread);
  }
  CloseHandle(process.hThread);
  return PipedChild(static_cast<int>(process.dwProcessId), process.hProcess, job.release(),
                    PipeReader(out_read.release()), PipeReader(err_read.release()));
}

Result<CapturedRun> run_captured(const ChildCommand& command) { return run_captured(command, QueryLimits{}); }

namespace {

// The two outputs of a query, each drained on a thread of its own (anonymous pipes have no overlapped
// reads). A blocked read is ended with CancelSynchronousIo when the run stops waiting for it.
class QueryOutputs {
 public:
  // The cap applies to both outputs together, through the shared total_. The event is
  // manual-reset, so it stays set until someone looks.
  QueryOutputs(PipedChild& child, CapturedRun& run, std::size_t cap)
      : cap_(cap), attention_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    drains_[0].pipe = &child.out();
    drains_[0].sink = &run.out;
    drains_[1].pipe = &child.err();
    drains_[1].sink = &run.err;
  }
  // stop() comes first because a join would hang on a blocked read. The handles are closed after
  // the join, when no worker can use them any more.
  ~QueryOutputs() {
    stop();
    for (Drain& drain : drains_) {
      if (drain.worker.joinable()) drain.worker.join();
      if (drain.thread != nullptr) CloseHandle(drain.thread);
    }
    if (attention_ != nullptr) CloseHandle(attention_);
  }
  QueryOutputs(const QueryOutputs&) = delete;
  QueryOutputs& operator=(const QueryOutputs&) = delete;

  void start() {
    for (Drain& drain : drains_) {
      try {
        drain.worker = std::thread([this, &drain] { run(drain); });
      } catch (const std::system_error& error) {
        std::lock_guard lock(mutex_);
        // A drain whose thread never started must count as ended, or wait_ended() and stop() would
        // wait for it in vain. The event wakes run_captured to report the error.
        drain.ended = true;
        if (!read_error_) read_error_ = system_error_text(error.code());
        SetEvent(attention_);
      }
    }
  }
  // Set when the output went past the cap or a read failed.
  HANDLE attention() const { return attention_; }
  std::optional<std::string> read_error() {
    std::lock_guard lock(mutex_);
    return read_error_;
  }
  bool over_cap() {
    std::lock_guard lock(mutex_);
    return over_cap_;
  }
  // Waits until both outputs have ended, at most until `deadline`; true when they have.
  bool wait_ended(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return drains_[0].ended && drains_[1].ended; });
  }
  // Ends both drains, cancelling a read that blocks because a leftover process holds the pipe.
  void stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // CancelSynchronousIo only reaches a read already in progress. A worker that has passed its
    // stopping_ check but not yet entered ReadFile would miss it, so the cancel is repeated every
    // 10 ms. The wait releases the mutex, which the worker needs to set ended.
    while (!(drains_[0].ended && drains_[1].ended)) {
      for (Drain& drain : drains_) {
        if (!drain.ended && drain.thread != nullptr) CancelSynchronousIo(drain.thread);
      }
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }

 private:
  // pipe and sink are borrowed from the child and the run. thread and ended are guarded by mutex_;
  // sink may be read elsewhere only after ended is set.
  struct Drain {
    PipeReader* pipe = nullptr;
    std::string* sink = nullptr;
    std::thread worker;
    HANDLE thread = nullptr;  // a real handle of the worker, for CancelSynchronousIo
    bool ended = false;
  };

  void run(Drain& drain) {
    {
      std::lock_guard lock(mutex_);
      // GetCurrentThread() gives a pseudo-handle that would mean the caller inside stop(), so a
      // real one is made. THREAD_TERMINATE is the access right CancelSynchronousIo requires.
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &drain.thread, THREAD_TERMINATE,
                      FALSE, 0);
    }
    char buffer[65536];
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
      }
      // Read without the lock, so a blocked pipe holds up neither the other drain nor stop().
      auto n = drain.pipe->read_some(buffer, sizeof buffer);
      std::lock_guard lock(mutex_);
      if (!n) {
        // A cancelled read is this side letting go, not a failure.
        if (!stopping_ && !read_error_) read_error_ = n.error();
        if (!stopping_) SetEvent(attention_);
        break;
      }
      if (*n == 0) break;
      // A chunk that would pass the cap is dropped whole. With a cap of 100 and 90 bytes kept, 10
      // more fit, while 11 set over_cap_ and append nothing.
      if (total_ + *n > cap_) {
        over_cap_ = true;
        SetEvent(attention_);
        break;
      }
      total_ += *n;
      drain.sink->append(buffer, *n);
    }
    // Each break above has released the lock by the time it gets here, so taking it again cannot
    // deadlock.
    std::lock_guard lock(mutex_);
    drain.ended = true;
    changed_.notify_all();
  }

  std::size_t cap_;
  HANDLE attention_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Drain drains_[2];
  std::size_t total_ = 0;
  bool over_cap_ = false;
  bool stopping_ = false;
  std::optional<std::string> read_error_;
};

DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  // Rounded up so the wait does not end before the deadline: 0.4 ms left becomes 1. A past
  // deadline gives 0, and the upper bound stays below INFINITE, so a huge limit is still a limit.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 0x7FFFFFFE));
}

}  // namespace

Result<CapturedRun> run_captured(const ChildCommand& command, const QueryLimits& limits) {
  auto spawned = spawn_piped(command, ChildGroup::own);
  if (!spawned) return Error{spawned.error()};
  PipedChild& child = *spawned;

  CapturedRun run;
  std::optional<std::string> failure;
  {
    // Lives in its own block so that both workers are joined before run is returned or the child
    // is waited for.
    QueryOutputs outputs(child, run, limits.output_cap);
    outputs.start();
    const auto run_deadline = std::chrono::steady_clock::now() + limits.run_limit;
    HANDLE process = child.native_process();
    HANDLE waits[2] = {process, outputs.attention()};
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, milliseconds_until(run_deadline));
    // When both handles are signaled the lower index wins, so a run that also went over the cap
    // can land here; that is why the cap is checked again. A grace that runs out is no failure:
    // the run keeps what was read so far.
    if (waited == WAIT_OBJECT_0) {
      // The child has ended: its descendants get the grace, then what they hold is let go.
      outputs.wait_ended(std::chrono::steady_clock::now() + limits.pipe_grace);
      if (outputs.over_cap()) failure = query_output_cap_error(command.program, limits.output_cap);
    } else if (waited == WAIT_OBJECT_0 + 1) {
      failure = outputs.over_cap() ? query_output_cap_error(command.program, limits.output_cap)
                                   : "\"" + command.program + "\" çıktısı okunamadı: " + outputs.read_error().value_or("");
    } else if (waited == WAIT_TIMEOUT) {
      failure = query_run_limit_error(command.program, limits.run_limit);
    } else {
      failure = "\"" + command.program + "\" beklenemedi: " + win::error_text(GetLastError());
    }
    // Ending the writers first lets blocked reads finish by themselves. After stop() no worker
    // touches run or the error any more, so the final read_error() check sees the last word.
    if (failure) child.end_group();
    outputs.stop();
    if (!failure) {
      if (auto error = outputs.read_error()) failure = "\"" + command.program + "\" çıktısı okunamadı: " + *error;
    }
  }
  // Returning destroys the child object, which waits for the process that end_group has just
  // ended.
  if (failure) return Error{*failure};
  // Reached only when the process handle was signaled, so this returns at once with the exit code.
  auto code = child.wait();
  if (!code) return Error{code.error()};
  run.exit_code = *code;
  return run;
}

}  // namespace vantora
