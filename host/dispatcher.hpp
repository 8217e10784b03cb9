#pragma once
// The page's 17 commands, one row each in the command table (host/command_table.cpp): picked by exact
// name, arguments read by their keys, ten answered at once on the event-loop thread and seven handed to
// the asynchronous pool, each on a lane named after it. Every call gets exactly one reply: compact JSON on
// success ("null" for none), the error text alone on failure.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "core/records.hpp"
#include "core/settings.hpp"
#include "host/app_handle.hpp"
#include "host/async_pool.hpp"
#include "platform/shell.hpp"

namespace vantora {

struct StartOperationRequest;
struct StartVersionRequest;
struct CommandRow;

// The command names in the table's order.
const std::vector<std::string_view>& command_names();

// The steps of other modules that the commands' bodies call; tests replace them. A step left empty makes
// its command reply `command_unavailable_error`.
struct CommandBodies {
  std::function<Status(AppState&)> clear_history;
  std::function<Result<Settings>(AppState&, const Settings&)> set_background_settings;
  std::function<void(HostApp&)> request_background_check;
  std::function<Status(HostApp&, const std::optional<std::string>& tool_id)> open_catalog_link;

  std::function<Result<std::vector<Detection>>(AppHandle&)> scan_tools;
  std::function<SystemInfo()> system_info;
  std::function<Result<std::vector<UpdateRecord>>(AppHandle&)> check_updates;
  std::function<Status(AppHandle&)> test_notification;
  std::function<Result<std::vector<std::string>>(AppHandle&, const std::string& tool_id,
                                                 const std::string& package_id)>
      package_versions;
  std::function<Status(AppHandle&, const StartOperationRequest&)> start_operation;
  std::function<Status(AppHandle&, const StartVersionRequest&)> start_version_installation;
};

// The program's real steps.
CommandBodies default_command_bodies();

std::string command_unavailable_error(std::string_view command);
// The reply when the pool cannot take an asynchronous command.
std::string command_not_queued_error(std::string_view command, std::string_view reason);
// The reply when a command arrives before set-up has handed the state over.
std::string state_not_ready_error(std::string_view command);

class Dispatcher {
 public:
  // `app` and `pool` must outlive every task the dispatcher starts.
  Dispatcher(HostApp& app, AsyncPool& pool, CommandBodies bodies);

  // The shell's command handler: false (and no reply) for a name that is not one of the 16.
  bool invoke(CommandRequest request);

 private:
  // Runs a row on the current thread: its arguments, the state it needs, its body, its one reply.
  void run(const CommandRow& row, const CommandRequest& request);

  HostApp& app_;
  AsyncPool& pool_;
  CommandBodies bodies_;
};

}  // namespace vantora
