/*
 * Turns the parsed JSON arguments of a page command into the typed request its body works on. Each
 * reader pulls members by key through CommandArgs, which picks the converter's result or builds
 * one of the two error texts defined here. The first member that fails ends the reader with that
 * error, so a partly filled request never leaves it, and the order of the reads decides which
 * fault is reported. The readers see only the arguments; whether the state is ready is for the
 * caller to check.
 */
#include "host/commands_args.hpp"

#include <vector>

#include "core/plan.hpp"
#include "core/preferences.hpp"
#include "core/queue_text.hpp"
#include "core/records.hpp"
#include "core/versions.hpp"

namespace vantora {

namespace {

// Converts in two steps: the node must be text, then the text must name an action. `out` is
// written only when both succeed.
json_read::ReadStatus read_job_action_text(const json_read::Node& node, JobAction& out) {
  std::string text;
  if (json_read::ReadStatus read = json_read::read_string(node, text); !read) return read;
  Result<JobAction> action = job_action_from_str(text);
  // Carries the action parser's own message together with the place of the text node. CommandArgs
  // passes on only the message, so the offset does not show in the reply.
  if (!action.ok()) return json_read::ReadError{action.error(), node.offset};
  out = action.value();
  return {};
}

}  // namespace

std::string missing_argument_error(std::string_view command, std::string_view key) {
  return "`" + std::string(command) + "` komutu için `" + std::string(key) + "` bağımsız değişkeni eksik.";
}

// `reason` goes in unchanged after the colon, so it should read as the end of a sentence.
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "`" + std::string(command) + "` komutu için `" + std::string(key) +
         "` bağımsız değişkeni okunamadı: " + std::string(reason);
}

// Accepts only an object whose values are all text; an empty object gives an empty map. A null is
// refused here, so it counts as none only where CommandArgs::optional catches it first.
json_read::ReadStatus read_string_map(const json_read::Node& node, std::map<std::string, std::string>& out) {
  if (node.kind != json_read::Node::Kind::object) return json_read::invalid_type(node, "a map");
  out.clear();
  for (const json_read::Member& member : node.members) {
    std::string value;
    // Stops at the first value that is not text. `out` then holds the entries before it, so a
    // caller must drop it on failure, as CommandArgs does.
    if (json_read::ReadStatus read = json_read::read_string(member.value, value); !read) return read;
    // Assignment rather than insertion, so a repeated name keeps its later value:
    // {"a":"1","a":"2"} ends as a=2.
    out[member.name] = std::move(value);
  }
  return {};
}

Result<SnapshotAsk> read_get_snapshot_args(const CommandArgs& args) {
  SnapshotAsk ask;
  auto since = args.optional<std::string>("since", json_read::read_string);
  if (!since.ok()) return Error{since.error()};
  ask.since = std::move(since.value());
  auto finished_logs = args.optional<bool>("finishedLogs", json_read::read_bool);
  if (!finished_logs.ok()) return Error{finished_logs.error()};
  // The optional keeps "not given" apart from false: left out or null becomes true, and only an
  // explicit false turns the logs off.
  ask.finished_logs = finished_logs.value().value_or(true);
  return ask;
}

Result<std::vector<std::string>> read_get_job_logs_args(const CommandArgs& args) {
  auto ids = args.required<std::vector<std::string>>("ids", json_read::read_string_list);
  if (!ids.ok()) return Error{ids.error()};
  // The limit is inclusive: 200 ids pass and 201 are refused. Entries are counted as sent, so
  // repeated ids use up the limit too.
  if (ids.value().size() > max_job_log_ids) {
    return Error{invalid_argument_error("get_job_logs", "ids",
                                        "en fazla " + std::to_string(max_job_log_ids) + " iş istenebilir")};
  }
  return ids;
}

Result<StartOperationRequest> read_start_operation_args(const CommandArgs& args) {
  StartOperationRequest request;
  auto tool_ids = args.required<std::vector<std::string>>("toolIds", json_read::read_string_list);
  if (!tool_ids.ok()) return Error{tool_ids.error()};
  request.toolIds = std::move(tool_ids.value());
  auto action = args.required<JobAction>("action", read_job_action_text);
  if (!action.ok()) return Error{action.error()};
  request.action = action.value();
  auto agreed = args.required<bool>("agreementsAccepted", json_read::read_bool);
  if (!agreed.ok()) return Error{agreed.error()};
  request.agreementsAccepted = agreed.value();
  // The key must be there even when there is nothing to expect: {} passes, a missing key fails the
  // call.
  auto expected = args.required<std::map<std::string, std::string>>("expectedVersions", read_string_map);
  if (!expected.ok()) return Error{expected.error()};
  request.expectedVersions = std::move(expected.value());
  auto packages = args.optional<std::map<std::string, std::string>>("packageIds", read_string_map);
  if (!packages.ok()) return Error{packages.error()};
  // When none is given, the request keeps the `packageIds` it was constructed with.
  if (packages.value()) request.packageIds = std::move(*packages.value());
  return request;
}

Result<StartVersionRequest> read_start_version_args(const CommandArgs& args) {
  StartVersionRequest request;
  // Each pair joins a key to the address of the field it fills. The pairs are copied, but the
  // pointers still lead into `request`. All pairs in the list must have one type, so a field that
  // is not a string needs its own read.
  for (auto [key, field] : {std::pair{"toolId", &request.toolId}, std::pair{"packageId", &request.packageId},
                            std::pair{"version", &request.version}}) {
    auto value = args.required<std::string>(key, json_read::read_string);
    if (!value.ok()) return Error{value.error()};
    *field = std::move(value.value());
  }
  auto replacement = args.optional<VersionReplacement>("replacement", read_version_replacement);
  if (!replacement.ok()) return Error{replacement.error()};
  request.replacement = std::move(replacement.value());
  auto agreed = args.required<bool>("agreementsAccepted", json_read::read_bool);
  if (!agreed.ok()) return Error{agreed.error()};
  request.agreementsAccepted = agreed.value();
  return request;
}

Result<PackageVersionsArgs> read_package_versions_args(const CommandArgs& args) {
  PackageVersionsArgs out;
  auto tool_id = args.required<std::string>("toolId", json_read::read_string);
  if (!tool_id.ok()) return Error{tool_id.error()};
  out.toolId = std::move(tool_id.value());
  auto package_id = args.required<std::string>("packageId", json_read::read_string);
  if (!package_id.ok()) return Error{package_id.error()};
  out.packageId = std::move(package_id.value());
  return out;
}

// A null is not treated as missing here; it reaches read_settings like any other value.
Result<Settings> read_set_background_settings_args(const CommandArgs& args) {
  return args.required<Settings>("settings", read_settings);
}

Result<std::optional<std::string>> read_open_catalog_link_args(const CommandArgs& args) {
  return args.optional<std::string>("toolId", json_read::read_string);
}

}  // namespace vantora
