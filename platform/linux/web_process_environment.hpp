#pragma once
// The environment WebKit's page process starts with. WebKit's own allocator hands freed pages back to the
// kernel at once, so every layout and paint of the page faulted in fresh zeroed pages on the page's thread
// (about 20,000 faults while one install streamed its log). The system allocator, told to keep what it
// frees, leaves those pages in place. The page process inherits this process's environment, so the
// variables are set here, and the programs this process starts get the user's own values back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora {

struct WebProcessVariable {
  std::string name;
  std::optional<std::string> user_value;  // as the user started the program; none when unset
  std::string value;                      // what the page process starts with
};

// The variables for the page process, given the user's own values: a choice the user made stays theirs.
std::vector<WebProcessVariable> web_process_variables(const std::optional<std::string>& user_malloc,
                                                      const std::optional<std::string>& user_tunables);

// Sets the variables in this process's environment. Call once, before any thread of this process starts.
void set_web_process_environment();

// An environment as `name=value` entries with the user's own values of those variables back in place:
// for the programs this process starts other than the page's.
std::vector<std::string> user_environment(char** environment);

// The entries as exec and spawn calls take them: pointers into `entries`, ending with a null pointer.
std::vector<char*> environment_pointers(std::vector<std::string>& entries);

// The user's own values of the variables, for launchers that take changes rather than a whole environment.
const std::vector<WebProcessVariable>& web_process_environment_changes();

}  // namespace vantora
