/*
 * Gives a simulator run its surroundings: it takes a matching scripted fault from the shared state
 * file, writes the run's start and end to the log, and waits as told. The state has to be loaded
 * first, since log_path_for may need it to name the log. The lock is released when
 * load_and_take_fault returns, so the waiting and logging functions here don't hold it.
 */
#include "sim_runtime.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace vantora::sim {
namespace {

bool fault_matches(const Fault& fault, const std::string& verb, const std::optional<std::string>& package_id) {
  if (fault.verb != verb) return false;
  if (fault.uses && *fault.uses <= 0) return false;
  // A fault without a package id matches any package; one with an id never matches a run that has
  // none.
  if (fault.packageId && (!package_id || *fault.packageId != *package_id)) return false;
  return true;
}

}  // namespace

std::uint64_t now_millis() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool load_and_take_fault(const std::string& state_path, const std::string& verb,
                         const std::optional<std::string>& package_id, State& state,
                         std::optional<Fault>& fault, std::string& error) {
  // Held until return, so two runs at once can't both take the last use of a fault.
  StateLock lock(state_path);
  if (!load_state(state_path, state, error)) return false;
  for (auto it = state.faults.begin(); it != state.faults.end(); ++it) {
    if (!fault_matches(*it, verb, package_id)) continue;
    // Copied before the count drops and the entry may be erased; the break below then keeps the
    // loop off the erased iterator.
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
  if (auto env = environment_text("WINGET_SIM_LOG")) return env;
  return state.log;
}

InvocationLog::InvocationLog(std::optional<std::string> path, std::vector<std::string> argv, std::string verb)
    : path_(std::move(path)), argv_(std::move(argv)), verb_(std::move(verb)), start_(now_millis()) {}

void InvocationLog::started() {
  nlohmann::ordered_json j{{"pid", current_process_id()}, {"argv", argv_}, {"verb", verb_}, {"start", start_}};
  // Arguments may hold invalid UTF-8; with the replace handler dump substitutes the bad bytes
  // instead of throwing.
  append(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void InvocationLog::ended(std::uint32_t code) {
  nlohmann::ordered_json j{{"pid", current_process_id()}, {"argv", argv_},     {"verb", verb_},
                           {"start", start_},   {"end", now_millis()}, {"exitCode", code}};
  append(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void InvocationLog::append(const std::string& line) {
  if (!path_) return;
  append_to_file(*path_, line + "\n");
}

void linger(int delay_ms, const std::optional<std::string>& gate) {
  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  if (!gate) return;
  // There is no time limit: the gate is polled every 5 ms until the file is gone, or until the
  // check itself fails, which reads as not existing.
  const std::filesystem::path gate_file = file_path(*gate);
  std::error_code ignored;
  while (std::filesystem::exists(gate_file, ignored)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void honour_delay_and_gate(const Fault& fault) { linger(fault.delayMs, fault.gate); }

void leave_lingering_process(const Fault& fault) {
  if (fault.lingerMs <= 0 && !fault.lingerGate) return;
  start_lingering_process(fault.lingerMs, fault.lingerGate);
}

void run_lingering_process(const std::vector<std::string>& args) {
  const int delay_ms = args.empty() ? 0 : std::atoi(args[0].c_str());
  linger(delay_ms, args.size() > 1 ? std::optional<std::string>(args[1]) : std::nullopt);
  exit_with_code(0);
}

std::string hex_code(std::uint32_t code) {
  char buffer[16];
  // Gives lower-case digits padded to eight, as in 0x8a150014; ten characters and the terminator
  // fit the buffer.
  std::snprintf(buffer, sizeof buffer, "0x%08x", code);
  return buffer;
}

}  // namespace vantora::sim
