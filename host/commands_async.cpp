// The seven slow commands. Each runs as its own task on the pool: it reads its arguments, runs its
// blocking step (a WinGet run, the inventory scan, a toast, a planned admission) and sends one reply.
// The tasks take no lock themselves; the blocking steps serialise what must not overlap.
#include <utility>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "host/commands_args.hpp"
#include "host/dispatcher.hpp"

namespace vantora {

namespace {

std::string version_list_json(const std::vector<std::string>& versions) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& version : versions) list.push_back(version);
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Result<PackageVersionsArgs> read_package_versions_args(const json_read::Node& args) {
  CommandArgs reader("get_package_versions", args);
  PackageVersionsArgs out;
  auto tool_id = reader.required<std::string>("toolId", json_read::read_string);
  if (!tool_id.ok()) return Error{tool_id.error()};
  out.toolId = std::move(tool_id.value());
  auto package_id = reader.required<std::string>("packageId", json_read::read_string);
  if (!package_id.ok()) return Error{package_id.error()};
  out.packageId = std::move(package_id.value());
  return out;
}

void Dispatcher::run_async(const CommandRequest& request) {
  CommandReply& channel = *request.reply;
  const std::string& name = request.name;

  if (name == "system_info") {
    // Needs neither the state nor WinGet's lock; it never fails.
    if (!bodies_.system_info) return channel.reply_error(command_unavailable_error(name));
    return reply_with(channel, serialize_system_info(bodies_.system_info()));
  }

  if (name == "get_package_versions") {
    auto args = read_package_versions_args(request.args);
    if (!args.ok()) return channel.reply_error(args.error());
    if (app_.try_state() == nullptr) return channel.reply_error(state_not_ready_error(name));
    if (!bodies_.package_versions) return channel.reply_error(command_unavailable_error(name));
    auto versions = bodies_.package_versions(app_, args->toolId, args->packageId);
    if (!versions.ok()) return channel.reply_error(versions.error());
    return channel.reply_ok(version_list_json(versions.value()));
  }

  if (name == "start_operation") return run_start_operation(request);
  if (name == "start_version_installation") return run_start_version_installation(request);

  if (app_.try_state() == nullptr) return channel.reply_error(state_not_ready_error(name));

  if (name == "scan_tools") {
    if (!bodies_.scan_tools) return channel.reply_error(command_unavailable_error(name));
    auto detections = bodies_.scan_tools(app_);
    if (!detections.ok()) return channel.reply_error(detections.error());
    return reply_with(channel, serialize_detections(detections.value()));
  }

  if (name == "check_updates") {
    if (!bodies_.check_updates) return channel.reply_error(command_unavailable_error(name));
    auto updates = bodies_.check_updates(app_);
    if (!updates.ok()) return channel.reply_error(updates.error());
    return reply_with(channel, serialize_update_records(updates.value()));
  }

  if (name == "test_notification") {
    if (!bodies_.test_notification) return channel.reply_error(command_unavailable_error(name));
    return reply_with(channel, bodies_.test_notification(app_));
  }
}

}  // namespace vantora
