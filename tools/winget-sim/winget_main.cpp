// winget.exe stand-in: the program and its tests put this first on PATH.
#include <string>
#include <vector>

#include "sim_commands.hpp"
#include "sim_runtime.hpp"
#include "sim_state.hpp"

int main(int argc, char** argv) {
  using namespace vantora::sim;
  const std::vector<std::string> args = program_arguments(argc, argv);
  // Checked before anything else: on Windows the lingering process is this program started again,
  // and its arguments must not reach run_winget as a winget command.
  if (!args.empty() && args[0] == lingering_process_flag) {
    run_lingering_process(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (!args.empty() && args[0] == "--sim-write-demo-state") {
    std::string error;
    // The flag and one path make 2 arguments. exit_with_code never returns, so no branch here
    // falls through.
    if (args.size() != 2) {
      write_stderr("usage: winget.exe --sim-write-demo-state PATH\n");
      exit_with_code(1);
    }
    if (!save_state(args[1], demo_state(), error)) {
      write_stderr(error + "\n");
      exit_with_code(1);
    }
    exit_with_code(0);
  }
  run_winget(args);
}
