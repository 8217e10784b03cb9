/*
 * Does the simulator's system work through the wide Win32 API, so that names outside the ANSI code
 * page survive: UTF-8 is widened on the way in and narrowed on the way out. Output and appended
 * records share one write loop on raw handles. A lingering process is a second start of the same
 * executable; the command line built for it here comes back through the argument code, and main
 * tells it apart by its first argument.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "sim_runtime.hpp"
#include "sim_system.hpp"

namespace vantora::sim {
namespace {

// Measures first, then converts into a buffer of exactly that size. The length is passed
// explicitly, so no terminating null is counted: the two bytes of "é" give one wide character.
// Empty text returns early because the API fails on a length of 0.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

void write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so large output goes in pieces of at most 256 MiB: 600 MiB
    // becomes 256, 256 and 88 when each call takes its whole piece.
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// Quoted for the standard parsing; the simulator only ever quotes numbers and paths, which hold no quote.
std::wstring quote_argument(std::wstring_view text) {
  std::wstring out = L"\"";
  out += text;
  if (!text.empty() && text.back() == L'\\') out += L'\\';
  out += L'"';
  return out;
}

}  // namespace

std::vector<std::string> program_arguments(int, char**) {
  // The narrow argv of a Windows program is in the ANSI code page; the wide command line is exact.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(narrow(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  return args;
}

std::optional<std::string> environment_text(const char* name) {
  const std::wstring wide_name = widen(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // The first size counts the terminating null, this result does not: for "abc" they are 4 and 3,
  // and the resize cuts the null off.
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  if (value.empty()) return std::nullopt;
  return narrow(value);
}

std::filesystem::path file_path(std::string_view utf8) { return std::filesystem::path(widen(utf8)); }

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

std::tm utc_time(std::time_t time) {
  std::tm tm{};
  gmtime_s(&tm, &time);
  return tm;
}

void write_stdout(std::string_view bytes) { write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }
void write_stderr(std::string_view bytes) { write_all(GetStdHandle(STD_ERROR_HANDLE), bytes); }

void append_to_file(const std::string& path, std::string_view bytes) {
  // Append-only access: every write lands at the end of the file, also against other processes.
  HANDLE file = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  write_all(file, bytes);
  CloseHandle(file);
}

FileLock::FileLock(const std::string& path) {
  // Full sharing lets waiting processes open the file too; the exclusion comes from LockFileEx
  // alone.
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  // Waits for the current holder, as LOCKFILE_FAIL_IMMEDIATELY is not set. The range starts at
  // offset 0 and may reach past the end, so an empty file can be locked.
  LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing drops the lock
}

void exit_with_code(std::uint32_t code) {
  std::fflush(nullptr);
  ExitProcess(code);
}

void start_lingering_process(int linger_ms, const std::optional<std::string>& gate) {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
  if (length == 0 || length >= std::size(self)) return;
  std::wstring command_line = quote_argument(self) + L" " + widen(lingering_process_flag) + L" " +
                              std::to_wstring(linger_ms);
  if (gate) command_line += L" " + quote_argument(widen(*gate));

  // The background process gets this process's own output handles and nothing else.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE inherited[2] = {out, err};
  for (HANDLE h : inherited) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SIZE_T list_size = 0;
  // Expected to fail: it only reports how many bytes the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_storage(list_size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) return;
  // The list must not name a handle twice, so a handle shared by both streams is counted once.
  const DWORD handle_count = out == err ? 1 : 2;
  if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, handle_count * sizeof(HANDLE),
                                nullptr, nullptr)) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    // The handle list takes effect only with inheritance on (TRUE) and the extended flag. The
    // command line must be a writable buffer, since CreateProcessW may modify it.
    if (CreateProcessW(self, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                       nullptr, nullptr, &startup.StartupInfo, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  DeleteProcThreadAttributeList(list);
}

}  // namespace vantora::sim
