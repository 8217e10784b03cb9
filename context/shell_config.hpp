#pragma once
// The shell's settings taken from the application context.
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "platform/shell.hpp"

namespace vantora {

// `context` must outlive the shell: the asset and permission look-ups refer to it.
ShellConfig make_shell_config(const AppContext& context, const AppFolders& folders, std::vector<std::string> argv,
                              bool allow_automation);

// Builds the context on its own thread with an 8 MiB stack, as the start-up requires; ends the process
// when that thread cannot be made.
AppContext build_app_context_on_large_stack(AssetTable assets);

}  // namespace vantora
