#include "platform/process.hpp"

#include <windows.h>

#include <thread>
#include <utility>

#include "platform/windows/win_text.hpp"

namespace vantora {
namespace {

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

bool is_absolute(std::wstring_view dir) {
  return (dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/')) ||
         (dir.size() >= 2 && dir[0] == L'\\' && dir[1] == L'\\');
}

// The program's full path from the PATH folders, in order. Empty and relative entries are skipped, so
// the current folder is never searched.
std::optional<std::wstring> find_on_path(const std::string& program) {
  std::wstring name = win::widen(program);
  if (name.find_first_of(L"\\/") != std::wstring::npos) return name;
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty() || !is_absolute(dir)) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    std::wstring candidate = dir + name;
    DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return std::nullopt;
}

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
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, no_native_pipe);
  }
  return *this;
}

PipeReader::~PipeReader() { close(); }

void PipeReader::close() {
  if (fd_ != no_native_pipe) {
    CloseHandle(fd_);
    fd_ = no_native_pipe;
  }
}

Result<std::size_t> PipeReader::read_some(char* buffer, std::size_t capacity) {
  if (fd_ == no_native_pipe) return Error{win::error_text(ERROR_INVALID_HANDLE)};
  DWORD chunk = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (ReadFile(fd_, buffer, chunk, &read, nullptr)) return static_cast<std::size_t>(read);
  DWORD error = GetLastError();
  // The writer closed its end: that is the end of the stream, not a failure.
  if (error == ERROR_BROKEN_PIPE) return std::size_t{0};
  return Error{win::error_text(error)};
}

PipedChild::PipedChild(int pid, void* process, PipeReader out, PipeReader err)
    : pid_(pid), out_(std::move(out)), err_(std::move(err)), process_(process) {}

PipedChild::PipedChild(PipedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      process_(std::exchange(other.process_, nullptr)),
      waited_(std::exchange(other.waited_, true)) {}

PipedChild::~PipedChild() {
  if (process_ != nullptr && !waited_) {
    out_.close();
    err_.close();
    (void)wait();
  }
  if (process_ != nullptr) CloseHandle(process_);
}

Result<std::int32_t> PipedChild::wait() {
  if (process_ == nullptr || waited_) return Error{win::error_text(ERROR_INVALID_HANDLE)};
  waited_ = true;
  if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) return Error{win::error_text(GetLastError())};
  DWORD code = 0;
  if (!GetExitCodeProcess(process_, &code)) return Error{win::error_text(GetLastError())};
  return static_cast<std::int32_t>(code);
}

Result<PipedChild> spawn_piped(const ChildCommand& command) {
  auto path = find_on_path(command.program);
  if (!path) return Error{start_error_text(command.program, ERROR_FILE_NOT_FOUND)};

  // Every handle is created non-inheritable; the child gets exactly the three in its handle list, so a
  // child started at the same moment on another thread never receives these pipes.
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  Handle null_input, out_read, out_write, err_read, err_write;
  null_input.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &plain, OPEN_EXISTING, 0, nullptr);
  if (null_input.h == INVALID_HANDLE_VALUE) return Error{start_error_text(command.program, GetLastError())};
  if (!CreatePipe(&out_read.h, &out_write.h, &plain, 0) || !CreatePipe(&err_read.h, &err_write.h, &plain, 0)) {
    return Error{start_error_text(command.program, GetLastError())};
  }
  HANDLE inherited[3] = {null_input.h, out_write.h, err_write.h};
  for (HANDLE h : inherited) {
    if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return Error{start_error_text(command.program, GetLastError())};
    }
  }

  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_storage(list_size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
    return Error{start_error_text(command.program, GetLastError())};
  }
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } list_guard{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                 nullptr)) {
    return Error{start_error_text(command.program, GetLastError())};
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.h;
  startup.StartupInfo.hStdOutput = out_write.h;
  startup.StartupInfo.hStdError = err_write.h;
  startup.lpAttributeList = list;

  std::wstring command_line = win::widen(windows_command_line(win::narrow(*path), command.args));
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                      &process)) {
    return Error{start_error_text(command.program, GetLastError())};
  }
  CloseHandle(process.hThread);
  return PipedChild(static_cast<int>(process.dwProcessId), process.hProcess, PipeReader(out_read.release()),
                    PipeReader(err_read.release()));
}

Result<CapturedRun> run_captured(const ChildCommand& command) {
  auto spawned = spawn_piped(command);
  if (!spawned) return Error{spawned.error()};
  PipedChild& child = *spawned;

  // Anonymous pipes have no overlapped reads: standard error is drained on a thread of its own.
  auto drain = [](PipeReader& pipe, std::string& sink) -> std::optional<std::string> {
    char buffer[65536];
    for (;;) {
      auto n = pipe.read_some(buffer, sizeof buffer);
      if (!n) return n.error();
      if (*n == 0) return std::nullopt;
      sink.append(buffer, *n);
    }
  };
  CapturedRun run;
  std::optional<std::string> err_error;
  std::thread err_thread([&] { err_error = drain(child.err(), run.err); });
  std::optional<std::string> out_error = drain(child.out(), run.out);
  if (out_error) child.out().close();  // lets a child blocked on a full pipe go on
  err_thread.join();
  if (out_error || err_error) {
    return Error{"\"" + command.program + "\" çıktısı okunamadı: " + (out_error ? *out_error : *err_error)};
  }
  auto code = child.wait();
  if (!code) return Error{code.error()};
  run.exit_code = *code;
  return run;
}

}  // namespace vantora
