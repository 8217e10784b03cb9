#pragma once
// What every simulator process does around its verb: find and use up a scripted fault, record the run
// in the invocation log, honour delays and gate files, and leave with a 32-bit exit code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim_state.hpp"
#include "sim_system.hpp"

namespace vantora::sim {

inline constexpr std::uint32_t kNoApplicationsFound = 0x8A150014;
inline constexpr std::uint32_t kMultipleApplicationsFound = 0x8A150015;
inline constexpr std::uint32_t kUpdateNotApplicable = 0x8A15002B;
inline constexpr std::uint32_t kPackageAlreadyInstalled = 0x8A150061;
inline constexpr std::uint32_t kInvalidArguments = 0x8A150002;
inline constexpr std::uint32_t kRebootRequiredToFinish = 0x8A150109;
inline constexpr std::uint32_t kRebootRequired = 3010;
inline constexpr std::uint32_t kAccessDenied = 0x80070005;

std::uint64_t now_millis();

// Takes the state lock, loads the state and picks the first fault for `verb` (and `package_id` when
// the fault names one); a fault with `uses` is used up here. Returns false with `error` set when the
// state cannot be read.
bool load_and_take_fault(const std::string& state_path, const std::string& verb,
                         const std::optional<std::string>& package_id, State& state,
                         std::optional<Fault>& fault, std::string& error);

// Applies `change` to the freshly read state under the lock and saves it.
template <class Change>
bool update_state(const std::string& state_path, Change&& change, std::string& error) {
  StateLock lock(state_path);
  State state;
  if (!load_state(state_path, state, error)) return false;
  change(state);
  return save_state(state_path, state, error);
}

// The invocation log named by WINGET_SIM_LOG or the state's "log" member: one JSON line when a run
// starts and one more with its end time and exit code.
class InvocationLog {
 public:
  InvocationLog(std::optional<std::string> path, std::vector<std::string> argv, std::string verb);
  void started();
  void ended(std::uint32_t code);

 private:
  void append(const std::string& line);
  std::optional<std::string> path_;
  std::vector<std::string> argv_;
  std::string verb_;
  std::uint64_t start_ = 0;
};

std::optional<std::string> log_path_for(const State& state);

// Sleeps for `delay_ms`, then waits while the gate file exists.
void linger(int delay_ms, const std::optional<std::string>& gate);

// Sleeps for the fault's delay, then waits while its gate file exists.
void honour_delay_and_gate(const Fault& fault);

// Leaves a process behind that keeps stdout and stderr open for the fault's linger time and while its
// linger gate exists, as an installer's background service would.
void leave_lingering_process(const Fault& fault);

// The body of that process when it is this program started again (Windows): `args` are the ones after
// `lingering_process_flag`.
[[noreturn]] void run_lingering_process(const std::vector<std::string>& args);

std::string hex_code(std::uint32_t code);

}  // namespace vantora::sim
