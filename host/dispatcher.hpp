#pragma once
// The page's 16 commands: picked by exact name, arguments read by their keys, nine answered at once on
// the event-loop thread and seven handed to the asynchronous pool, each on a lane named after it. Every call gets exactly one reply:
// compact JSON on success ("null" for none), the error text alone on failure.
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

// The command names in the dispatcher's order.
const std::vector<std::string_view>& command_names();
// The seven commands that run on the pool.
bool is_async_command(std::string_view name);

// The bodies and blocking steps that live in other modules. A body left empty makes its command reply
// `command_unavailable_error`.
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

// The program's real bodies.
CommandBodies default_command_bodies();

std::string command_unavailable_error(std::string_view command);
// The reply when the pool cannot take an asynchronous command.
std::string command_not_queued_error(std::string_view command, std::string_view reason);
// The reply when a command arrives before set-up has handed the state over.
std::string state_not_ready_error(std::string_view command);

// Argument readers of the commands that take arguments (also used by tests of the rules).
Result<StartOperationRequest> read_start_operation_args(const json_read::Node& args);
Result<StartVersionRequest> read_start_version_args(const json_read::Node& args);
struct PackageVersionsArgs {
  std::string toolId;
  std::string packageId;
};
Result<PackageVersionsArgs> read_package_versions_args(const json_read::Node& args);
Result<Settings> read_set_background_settings_args(const json_read::Node& args);
Result<std::optional<std::string>> read_get_snapshot_args(const json_read::Node& args);
Result<std::optional<std::string>> read_open_catalog_link_args(const json_read::Node& args);

class Dispatcher {
 public:
  // `app` and `pool` must outlive every task the dispatcher starts.
  Dispatcher(HostApp& app, AsyncPool& pool, CommandBodies bodies);

  // The shell's command handler: false (and no reply) for a name that is not one of the 16.
  bool invoke(CommandRequest request);

 private:
  void run_sync(const CommandRequest& request);
  void run_async(const CommandRequest& request);
  void run_start_operation(const CommandRequest& request);
  void run_start_version_installation(const CommandRequest& request);

  HostApp& app_;
  AsyncPool& pool_;
  CommandBodies bodies_;
};

// Sends a body's outcome: the reply text, "null" for a bare success, or the error text alone.
void reply_with(CommandReply& channel, const Result<std::string>& text);
void reply_with(CommandReply& channel, const Status& status);

}  // namespace vantora
