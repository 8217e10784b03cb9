// start_operation and start_version_installation: their arguments are read here, in the order the page's
// calls list them; checks, planning and admission belong to the queue module.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plan.hpp"
#include "core/records.hpp"
#include "core/versions.hpp"
#include "host/commands_args.hpp"
#include "host/dispatcher.hpp"

namespace vantora {

namespace {

// Has the shape CommandArgs expects of a converter: the result goes to `out`, the status tells
// whether it may be used.
json_read::ReadStatus read_job_action_text(const json_read::Node& node, JobAction& out) {
  std::string text;
  if (json_read::ReadStatus read = json_read::read_string(node, text); !read) return read;
  Result<JobAction> action = job_action_from_str(text);
  // An unknown action becomes a read error, so the page gets it wrapped with the command and key,
  // just like a value of the wrong type.
  if (!action.ok()) return json_read::ReadError{action.error(), node.offset};
  out = action.value();
  return {};
}

}  // namespace

// Reads the members one by one and leaves at the first failure, so a call with several faults
// reports only the earliest: with {} the reply names `toolIds`. The values are moved out of their
// results only after the ok() check.
Result<StartOperationRequest> read_start_operation_args(const json_read::Node& args) {
  CommandArgs reader("start_operation", args);
  StartOperationRequest request;
  auto tool_ids = reader.required<std::vector<std::string>>("toolIds", json_read::read_string_list);
  if (!tool_ids.ok()) return Error{tool_ids.error()};
  request.toolIds = std::move(tool_ids.value());
  auto action = reader.required<JobAction>("action", read_job_action_text);
  if (!action.ok()) return Error{action.error()};
  request.action = action.value();
  auto agreed = reader.required<bool>("agreementsAccepted", json_read::read_bool);
  if (!agreed.ok()) return Error{agreed.error()};
  request.agreementsAccepted = agreed.value();
  // Required, unlike `packageIds` below: the page has to send an object here, though it may be
  // empty.
  auto expected = reader.required<std::map<std::string, std::string>>("expectedVersions", read_string_map);
  if (!expected.ok()) return Error{expected.error()};
  request.expectedVersions = std::move(expected.value());
  auto packages = reader.optional<std::map<std::string, std::string>>("packageIds", read_string_map);
  if (!packages.ok()) return Error{packages.error()};
  // Two layers are opened here: the result was checked above, and this test asks whether the
  // optional inside it holds a map.
  if (packages.value()) request.packageIds = std::move(*packages.value());
  return request;
}

Result<StartVersionRequest> read_start_version_args(const json_read::Node& args) {
  const std::string_view command = "start_version_installation";
  CommandArgs reader(command, args);
  StartVersionRequest request;
  // The three text members share one loop, read in the listed order; `field` points into
  // `request`, so the write lands there.
  for (auto [key, field] : {std::pair{"toolId", &request.toolId}, std::pair{"packageId", &request.packageId},
                            std::pair{"version", &request.version}}) {
    auto value = reader.required<std::string>(key, json_read::read_string);
    if (!value.ok()) return Error{value.error()};
    *field = std::move(value.value());
  }
  // Read before the consent flag, so a malformed replacement is reported even when
  // `agreementsAccepted` is missing as well. Left out or null, it stays none in the request.
  auto replacement = reader.optional<VersionReplacement>("replacement", read_version_replacement);
  if (!replacement.ok()) return Error{replacement.error()};
  request.replacement = std::move(replacement.value());
  auto agreed = reader.required<bool>("agreementsAccepted", json_read::read_bool);
  if (!agreed.ok()) return Error{agreed.error()};
  request.agreementsAccepted = agreed.value();
  return request;
}

// Checks go from the call to the program: arguments, then state, then the body. Bad arguments are
// thus reported even while the state is not ready. Each early return sends its error as the single
// reply, and the last line sends the body's outcome.
void Dispatcher::run_start_operation(const CommandRequest& request) {
  CommandReply& channel = *request.reply;
  auto args = read_start_operation_args(request.args);
  if (!args.ok()) return channel.reply_error(args.error());
  // Only readiness is tested; the pointer is not kept, because the body is given the app itself.
  if (app_.try_state() == nullptr) return channel.reply_error(state_not_ready_error(request.name));
  if (!bodies_.start_operation) return channel.reply_error(command_unavailable_error(request.name));
  reply_with(channel, bodies_.start_operation(app_, args.value()));
}

// Follows the same order of checks as run_start_operation, so both commands answer alike for the
// same fault. The body runs on the calling thread, and the reply goes out once it returns.
void Dispatcher::run_start_version_installation(const CommandRequest& request) {
  CommandReply& channel = *request.reply;
  auto args = read_start_version_args(request.args);
  if (!args.ok()) return channel.reply_error(args.error());
  if (app_.try_state() == nullptr) return channel.reply_error(state_not_ready_error(request.name));
  if (!bodies_.start_version_installation) return channel.reply_error(command_unavailable_error(request.name));
  reply_with(channel, bodies_.start_version_installation(app_, args.value()));
}

}  // namespace vantora
