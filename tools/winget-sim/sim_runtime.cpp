#include "sim_runtime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

bool fault_matches(const Fault& fault, const std::string& verb, const std::optional<std::string>& package_id) {
  if (fault.verb != verb) return false;
  if (fault.uses && *fault.uses <= 0) return false;
  if (fault.packageId && (!package_id || *fault.packageId != *package_id)) return false;
  return true;
}

}  // namespace

std::uint64_t now_millis() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void write_stdout(std::string_view bytes) { write_all(1, bytes); }
void write_stderr(std::string_view bytes) { write_all(2, bytes); }

bool load_and_take_fault(const std::string& state_path, const std::string& verb,
                         const std::optional<std::string>& package_id, State& state,
                         std::optional<Fault>& fault, std::string& error) {
  StateLock lock(state_path);
  if (!load_state(state_path, state, error)) return false;
  for (auto it = state.faults.begin(); it != state.faults.end(); ++it) {
    if (!fault_matches(*it, verb, package_id)) continue;
    fault = *it;
    if (it->uses) {
      if (--*it->uses <= 0) state.faults.erase(it);
      if (!save_state(state_path, state, error)) return false;
    }
    break;
  }
  return true;
}

std::optional<std::string> log_path_for(const State& state) {
  if (const char* env = std::getenv("WINGET_SIM_LOG"); env && *env) return std::string(env);
  return state.log;
}

InvocationLog::InvocationLog(std::optional<std::string> path, std::vector<std::string> argv, std::string verb)
    : path_(std::move(path)), argv_(std::move(argv)), verb_(std::move(verb)), start_(now_millis()) {}

void InvocationLog::started() {
  nlohmann::ordered_json j{{"pid", ::getpid()}, {"argv", argv_}, {"verb", verb_}, {"start", start_}};
  append(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void InvocationLog::ended(std::uint32_t code) {
  nlohmann::ordered_json j{{"pid", ::getpid()}, {"argv", argv_},     {"verb", verb_},
                           {"start", start_},   {"end", now_millis()}, {"exitCode", code}};
  append(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void InvocationLog::append(const std::string& line) {
  if (!path_) return;
  const int fd = ::open(path_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per record: O_APPEND keeps concurrent records whole.
  write_all(fd, line + "\n");
  ::close(fd);
}

void honour_delay_and_gate(const Fault& fault) {
  if (fault.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
  if (fault.gate) {
    struct stat st {};
    while (::stat(fault.gate->c_str(), &st) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void leave_lingering_process(const Fault& fault) {
  if (fault.lingerMs <= 0 && !fault.lingerGate) return;
  std::fflush(nullptr);
  if (::fork() != 0) return;  // the parent (or a failed fork) goes on to exit
  ::close(3);
  Fault wait_only;
  wait_only.delayMs = fault.lingerMs;
  wait_only.gate = fault.lingerGate;
  honour_delay_and_gate(wait_only);
  ::_exit(0);
}

void exit_with_code(std::uint32_t code) {
  struct stat st {};
  if (::fstat(3, &st) == 0 && S_ISFIFO(st.st_mode)) write_all(3, std::to_string(code));
  std::fflush(nullptr);
  const int status = static_cast<int>(code & 0xFF);
  ::_exit(status == 0 && code != 0 ? 1 : status);
}

std::string hex_code(std::uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", code);
  return buffer;
}

}  // namespace vantora::sim
