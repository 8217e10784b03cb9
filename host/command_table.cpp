// The page's commands, one row each, and their bodies. The ten that run on the event-loop thread hold a
// lock only for a copy or a flag change (and, for the two flag commands, the save that every change of the
// queue gets under the queue lock). The seven slow ones run as tasks of the pool, each running its blocking
// step (a WinGet run, the inventory scan, a toast, a planned admission); they take no lock themselves, the
// blocking steps serialise what must not overlap. Checks, planning and admission belong to the queue module.
#include "host/command_table.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/plan.hpp"
#include "core/preferences.hpp"
#include "core/queue_saves.hpp"
#include "core/records.hpp"
#include "core/versions.hpp"
#include "host/commands_args.hpp"

namespace vantora {

namespace {

struct NoArgs {};

// The commands that take no arguments ignore what they are sent.
Result<NoArgs> no_args(const CommandArgs&) { return NoArgs{}; }

enum class StateUse { required, none };

template <class Args>
using ArgsReader = Result<Args> (*)(const CommandArgs&);
template <class Args>
using Body = CommandOutcome (*)(const CommandCall&, const Args&);
template <class Args>
using LaterBody = void (*)(const CommandCall&, const Args&, const CommandAnswer&);

// Arguments first, then the state, then the body; the first refusal is the reply.
template <class Args, class Run>
CommandRow make_row(std::string_view name, CommandLane lane, StateUse state_use, ArgsReader<Args> read, Run body) {
  return CommandRow{name, lane,
                    [name, state_use, read, body](const CommandCall& call, const json_read::Node& node,
                                                  const CommandAnswer& answer) {
                      Result<Args> args = read(CommandArgs(name, node));
                      if (!args.ok()) return answer(Error{args.error()});
                      CommandCall with_state = call;
                      with_state.state = call.app.try_state();
                      if (state_use == StateUse::required && with_state.state == nullptr) {
                        return answer(Error{state_not_ready_error(name)});
                      }
                      body(with_state, args.value(), answer);
                    }};
}

// A row whose body's outcome is the reply.
template <class Args>
CommandRow command(std::string_view name, CommandLane lane, ArgsReader<Args> read, Body<Args> body,
                   StateUse state_use = StateUse::required) {
  return make_row<Args>(name, lane, state_use, read,
                        [body](const CommandCall& call, const Args& args, const CommandAnswer& answer) {
                          answer(body(call, args));
                        });
}

// A row whose body hands the answer on, to be called once from wherever the reply is ready.
template <class Args>
CommandRow answered_later(std::string_view name, CommandLane lane, ArgsReader<Args> read, LaterBody<Args> body) {
  return make_row<Args>(name, lane, StateUse::required, read, body);
}

Error unavailable(const CommandCall& call) { return Error{command_unavailable_error(call.name)}; }

CommandOutcome reply_of(const Status& status) {
  if (!status.ok()) return Error{status.error()};
  return std::string("null");
}

CommandOutcome settings_reply(const Result<Settings>& settings) {
  if (!settings.ok()) return Error{settings.error()};
  return serialize_settings(settings.value());
}

std::string version_list_json(const std::vector<std::string>& versions) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& version : versions) list.push_back(version);
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The bodies, named after their commands.
namespace body {

// ---- answered on the event-loop thread ------------------------------------------------------------------

// Answered at once, or by the thread whose status change is being stored when the poll came. Arguments:
// `since` and `finishedLogs`, see read_get_snapshot_args.
void get_snapshot(const CommandCall& call, const SnapshotAsk& ask, const CommandAnswer& answer) {
  request_snapshot(*call.state, ask, [answer](Result<std::string> text) { answer.own_json(std::move(text)); });
}

// The logs of the finished jobs the page shows, which it read without them. Argument: `ids`, see
// read_get_job_logs_args.
CommandOutcome get_job_logs(const CommandCall& call, const std::vector<std::string>& ids) {
  return read_job_logs(*call.state, ids);
}

CommandOutcome cancel_remaining(const CommandCall& call, const NoArgs&) {
  AppState& state = *call.state;
  return reply_of(change_and_store(state, [&]() -> Status {
    // Also clears a flag a finished run left behind.
    state.queue.cancelRequested = state.queue.active;
    return {};
  }));
}

CommandOutcome exit_after_current(const CommandCall& call, const NoArgs&) {
  AppState& state = *call.state;
  bool exiting = false;
  const Status saved = change_and_store(state, [&]() -> Status {
    if (!state.queue.active) {
      // Asked while the queue lock is held, so no plan can be admitted between the check and the request.
      // The queue is stored once more on the way out.
      call.app.exit_app(0);
      exiting = true;
      return {};
    }
    state.queue.cancelRequested = true;
    // The only place these two locks nest, always in this order.
    std::lock_guard exit_lock(state.exit_after_current_mutex);
    state.exit_after_current = true;
    return {};
  });
  if (exiting) return std::string("null");
  return reply_of(saved);
}

CommandOutcome clear_history(const CommandCall& call, const NoArgs&) {
  if (!call.bodies.clear_history) return unavailable(call);
  return reply_of(call.bodies.clear_history(*call.state));
}

CommandOutcome get_update_status(const CommandCall& call, const NoArgs&) {
  UpdateStatus copy;
  {
    std::lock_guard lock(call.state->background_state->update_status_mutex);
    copy = call.state->background_state->update_status;
  }
  return serialize_update_status(copy);
}

CommandOutcome get_background_settings(const CommandCall& call, const NoArgs&) {
  Settings copy;
  {
    std::lock_guard lock(call.state->background_state->settings_mutex);
    copy = call.state->background_state->settings;
  }
  return settings_reply(copy);
}

CommandOutcome set_background_settings(const CommandCall& call, const Settings& settings) {
  if (!call.bodies.set_background_settings) return unavailable(call);
  return settings_reply(call.bodies.set_background_settings(*call.state, settings));
}

CommandOutcome request_background_check(const CommandCall& call, const NoArgs&) {
  if (!call.bodies.request_background_check) return unavailable(call);
  call.bodies.request_background_check(call.app);
  return std::string("null");
}

CommandOutcome open_catalog_link(const CommandCall& call, const std::optional<std::string>& tool_id) {
  if (!call.bodies.open_catalog_link) return unavailable(call);
  return reply_of(call.bodies.open_catalog_link(call.app, tool_id));
}

// ---- tasks of the pool ----------------------------------------------------------------------------------

CommandOutcome start_operation(const CommandCall& call, const StartOperationRequest& request) {
  if (!call.bodies.start_operation) return unavailable(call);
  return reply_of(call.bodies.start_operation(call.app, request));
}

CommandOutcome scan_tools(const CommandCall& call, const NoArgs&) {
  if (!call.bodies.scan_tools) return unavailable(call);
  auto detections = call.bodies.scan_tools(call.app);
  if (!detections.ok()) return Error{detections.error()};
  return serialize_detections(detections.value());
}

// Needs neither the state nor WinGet's lock; it never fails.
CommandOutcome system_info(const CommandCall& call, const NoArgs&) {
  if (!call.bodies.system_info) return unavailable(call);
  return serialize_system_info(call.bodies.system_info());
}

CommandOutcome check_updates(const CommandCall& call, const NoArgs&) {
  if (!call.bodies.check_updates) return unavailable(call);
  auto updates = call.bodies.check_updates(call.app);
  if (!updates.ok()) return Error{updates.error()};
  return serialize_update_records(updates.value());
}

CommandOutcome get_package_versions(const CommandCall& call, const PackageVersionsArgs& args) {
  if (!call.bodies.package_versions) return unavailable(call);
  auto versions = call.bodies.package_versions(call.app, args.toolId, args.packageId);
  if (!versions.ok()) return Error{versions.error()};
  return version_list_json(versions.value());
}

CommandOutcome start_version_installation(const CommandCall& call, const StartVersionRequest& request) {
  if (!call.bodies.start_version_installation) return unavailable(call);
  return reply_of(call.bodies.start_version_installation(call.app, request));
}

CommandOutcome test_notification(const CommandCall& call, const NoArgs&) {
  if (!call.bodies.test_notification) return unavailable(call);
  return reply_of(call.bodies.test_notification(call.app));
}

}  // namespace body

constexpr CommandLane event_loop = CommandLane::event_loop;
constexpr CommandLane pool = CommandLane::pool;

}  // namespace

void CommandAnswer::operator()(const CommandOutcome& outcome) const {
  if (outcome.ok()) {
    reply_->reply_ok(outcome.value());
  } else {
    reply_->reply_error(outcome.error());
  }
}

void CommandAnswer::own_json(CommandOutcome outcome) const {
  if (!outcome.ok()) return reply_->reply_error(outcome.error());
  reply_->reply_own_json(std::move(outcome).value());
}

const std::vector<CommandRow>& command_table() {
  static const std::vector<CommandRow> rows = {
      answered_later("get_snapshot", event_loop, read_get_snapshot_args, body::get_snapshot),
      command("get_job_logs", event_loop, read_get_job_logs_args, body::get_job_logs),
      command("start_operation", pool, read_start_operation_args, body::start_operation),
      command("cancel_remaining", event_loop, no_args, body::cancel_remaining),
      command("exit_after_current", event_loop, no_args, body::exit_after_current),
      command("clear_history", event_loop, no_args, body::clear_history),
      command("scan_tools", pool, no_args, body::scan_tools),
      command("system_info", pool, no_args, body::system_info, StateUse::none),
      command("check_updates", pool, no_args, body::check_updates),
      command("get_update_status", event_loop, no_args, body::get_update_status),
      command("get_package_versions", pool, read_package_versions_args, body::get_package_versions),
      command("start_version_installation", pool, read_start_version_args, body::start_version_installation),
      command("get_background_settings", event_loop, no_args, body::get_background_settings),
      command("set_background_settings", event_loop, read_set_background_settings_args, body::set_background_settings),
      command("request_background_check", event_loop, no_args, body::request_background_check),
      command("test_notification", pool, no_args, body::test_notification),
      command("open_catalog_link", event_loop, read_open_catalog_link_args, body::open_catalog_link),
  };
  return rows;
}

const CommandRow* find_command(std::string_view name) {
  const std::vector<CommandRow>& rows = command_table();
  // Exact, whole-name comparison: no case folding, no trimming, no prefixes.
  auto row = std::find_if(rows.begin(), rows.end(), [name](const CommandRow& candidate) { return candidate.name == name; });
  return row == rows.end() ? nullptr : &*row;
}

}  // namespace vantora
