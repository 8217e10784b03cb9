// node.exe stand-in: answers "--version" with the simulated machine's Node.js version.
#include <optional>
#include <string>
#include <vector>

#include "sim_runtime.hpp"
#include "sim_state.hpp"

// Runs against the same state file as the winget simulator, takes a fault meant for "node" if
// there is one, and logs the call's start and end around the answer.
int main(int argc, char** argv) {
  using namespace vantora::sim;
  const std::vector<std::string> args = program_arguments(argc, argv);
  const std::optional<std::string> state_env = environment_text("WINGET_SIM_STATE");
  State state;
  std::optional<Fault> fault;
  std::string error;
  // Without the variable the state stays default-constructed and no fault is taken.
  if (state_env && !load_and_take_fault(*state_env, "node", std::nullopt, state, fault, error)) {
    write_stderr("node simulator: " + error + "\n");
    exit_with_code(1);
  }
  InvocationLog log(log_path_for(state), args, "node");
  log.started();
  std::uint32_t code = 0;
  if (fault) honour_delay_and_gate(*fault);
  // A fault with text or an exit code replaces the whole answer, argument check included; one that
  // only delays falls through to the normal answer.
  if (fault && (fault->stdoutText || fault->exitCode)) {
    if (fault->stdoutText) write_stdout(*fault->stdoutText);
    code = fault->exitCode.value_or(0);
  } else if (args.size() != 1 || args[0] != "--version") {
    write_stderr("node simulator: only --version is supported\n");
    code = 9;
  } else if (!state.nodeVersion) {
    // No Node.js on this machine: the name would not resolve on Windows either.
    write_stderr("'node' is not recognized as an internal or external command,\r\n"
                 "operable program or batch file.\r\n");
    // cmd.exe gives 9009 for a command it cannot find.
    code = 9009;
  } else {
    write_stdout(*state.nodeVersion + "\r\n");
  }
  log.ended(code);
  exit_with_code(code);
}
