/*
 * Turns the core's records into compact JSON and reads some of them back. Writing goes through
 * small builders that return ordered JSON values, and dump then makes the text, so nested records
 * share one form wherever they appear. Reading parses the text into nodes and fills a record from
 * a shape, a table that pairs each key with the function that reads it. The builders and the
 * shapes are separate lists of the same keys, so a change to a stored record has to be made in
 * both.
 */
#include "core/records.hpp"

#include <nlohmann/json.hpp>

#include "base/json_read.hpp"

namespace vantora {

namespace {

using ojson = nlohmann::ordered_json;
using namespace json_read;

// ---- writing -------------------------------------------------------------------------------------------

template <class T>
ojson optional_value(const std::optional<T>& value) {
  // The key stays in the output even without a value: an exit code of 0 is written as 0 and an
  // absent one as null, so the two remain distinct.
  return value ? ojson(*value) : ojson(nullptr);
}

Result<std::string> dump(const ojson& value) {
  try {
    // Texts should already be valid UTF-8; a stray byte becomes U+FFFD rather than failing the write.
    return value.dump(-1, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& error) {
    // Exceptions stop here, so a caller of the serializers sees a failed dump as an Error result.
    return Error{error.what()};
  }
}

// An ordered_json object keeps insertion order, so the order of these assignments is the order of
// the members in the text. Reordering them changes the output.
ojson job_json(const Job& job) {
  ojson out = ojson::object();
  out["id"] = job.id;
  out["toolId"] = job.toolId;
  out["status"] = job.status;
  out["message"] = job.message;
  out["logs"] = job.logs;
  out["createdAt"] = job.createdAt;
  out["exitCode"] = optional_value(job.exitCode);
  out["rebootRequired"] = job.rebootRequired;
  // Written by name rather than by enum number, so reordering JobAction does not change the
  // meaning of stored jobs.
  out["action"] = std::string(job_action_name(job.action));
  out["targetVersion"] = optional_value(job.targetVersion);
  out["packageId"] = optional_value(job.packageId);
  out["dependsOn"] = optional_value(job.dependsOn);
  return out;
}

ojson snapshot_json(const Snapshot& snapshot) {
  ojson jobs = ojson::array();
  for (const Job& job : snapshot.jobs) jobs.push_back(job_json(job));
  ojson out = ojson::object();
  out["jobs"] = std::move(jobs);
  out["active"] = snapshot.active;
  out["cancelRequested"] = snapshot.cancelRequested;
  return out;
}

ojson update_records_json(const std::vector<UpdateRecord>& records) {
  ojson out = ojson::array();
  for (const UpdateRecord& record : records) {
    ojson item = ojson::object();
    item["toolId"] = record.toolId;
    item["currentVersion"] = record.currentVersion;
    item["availableVersion"] = record.availableVersion;
    item["packageId"] = record.packageId;
    out.push_back(std::move(item));
  }
  return out;
}

ojson installation_json(const Installation& installation) {
  ojson out = ojson::object();
  out["packageId"] = optional_value(installation.packageId);
  out["version"] = optional_value(installation.version);
  out["method"] = installation.method;
  out["active"] = installation.active;
  return out;
}

ojson detection_json(const Detection& detection) {
  ojson installations = ojson::array();
  for (const Installation& installation : detection.installations) {
    installations.push_back(installation_json(installation));
  }
  ojson out = ojson::object();
  out["toolId"] = detection.toolId;
  out["status"] = detection.status;
  out["version"] = optional_value(detection.version);
  out["packageId"] = optional_value(detection.packageId);
  out["installations"] = std::move(installations);
  out["issue"] = optional_value(detection.issue);
  return out;
}

// ---- reading -------------------------------------------------------------------------------------------

constexpr std::string_view job_action_description = "enum JobAction";

// The match is exact and case-sensitive: "upgrade" is accepted, "Upgrade" is not. Both readers of
// an action use this function, so they accept the same spellings.
std::optional<JobAction> job_action_named(std::string_view text) {
  if (text == "install") return JobAction::install;
  if (text == "upgrade") return JobAction::upgrade;
  if (text == "uninstall") return JobAction::uninstall;
  return std::nullopt;
}

// Tells two failures apart: a value that is not a string is a type error, while a string such as
// "remove" is an unknown variant reported with its offset. In both cases out keeps its earlier
// value.
ReadStatus read_job_action(const Node& node, JobAction& out) {
  if (node.kind != Node::Kind::string) return invalid_type(node, job_action_description);
  const auto action = job_action_named(node.text);
  if (!action) return unknown_variant(node.text, {"install", "upgrade", "uninstall"}, node.offset);
  out = *action;
  return {};
}

ReadStatus read_optional_string(const Node& node, std::optional<std::string>& out) {
  return read_optional(node, out, read_string);
}

// The table is built on the first call and kept for the life of the program; initialization of a
// local static is thread-safe. Its keys must match those in job_json, or a saved job does not read
// back. The description states 12 elements, so a new field needs an entry here, a line in job_json
// and a new count.
const RecordShape<Job>& job_shape() {
  static const RecordShape<Job> shape{
      expecting_job,
      "struct Job with 12 elements",
      8,
      {
          {"id", true, [](const Node& n, Job& j) { return read_string(n, j.id); }},
          {"toolId", true, [](const Node& n, Job& j) { return read_string(n, j.toolId); }},
          {"status", true, [](const Node& n, Job& j) { return read_string(n, j.status); }},
          {"message", true, [](const Node& n, Job& j) { return read_string(n, j.message); }},
          {"logs", true, [](const Node& n, Job& j) { return read_string_list(n, j.logs); }},
          {"createdAt", true, [](const Node& n, Job& j) { return read_u64(n, j.createdAt); }},
          {"exitCode", false, [](const Node& n, Job& j) { return read_optional(n, j.exitCode, read_i32); }},
          {"rebootRequired", true, [](const Node& n, Job& j) { return read_bool(n, j.rebootRequired); }},
          {"action", false, [](const Node& n, Job& j) { return read_job_action(n, j.action); }},
          {"targetVersion", false, [](const Node& n, Job& j) { return read_optional_string(n, j.targetVersion); }},
          {"packageId", false, [](const Node& n, Job& j) { return read_optional_string(n, j.packageId); }},
          {"dependsOn", false, [](const Node& n, Job& j) { return read_optional_string(n, j.dependsOn); }},
      }};
  return shape;
}

// Has the node-and-output form that both read_list and read_text take, so a job inside a snapshot
// and a job on its own are read by the same rules.
ReadStatus read_job(const Node& node, Job& out) { return read_record(node, job_shape(), out); }

const RecordShape<Snapshot>& snapshot_shape() {
  static const RecordShape<Snapshot> shape{
      expecting_snapshot,
      "struct Snapshot with 3 elements",
      3,
      {
          {"jobs", true, [](const Node& n, Snapshot& s) { return read_list(n, s.jobs, read_job); }},
          {"active", true, [](const Node& n, Snapshot& s) { return read_bool(n, s.active); }},
          {"cancelRequested", true, [](const Node& n, Snapshot& s) { return read_bool(n, s.cancelRequested); }},
      }};
  return shape;
}

// The order of the entries matters as well as their keys, because the record may also arrive as an
// array of packageId and version. Swapping them would exchange the two values.
const RecordShape<VersionReplacement>& version_replacement_shape() {
  static const RecordShape<VersionReplacement> shape{
      expecting_version_replacement,
      "struct VersionReplacement with 2 elements",
      2,
      {
          {"packageId", true, [](const Node& n, VersionReplacement& r) { return read_string(n, r.packageId); }},
          {"version", true, [](const Node& n, VersionReplacement& r) { return read_string(n, r.version); }},
      }};
  return shape;
}

// Empty text counts as blank too, since the search then finds nothing. The four characters are the
// whitespace that JSON allows.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::string_view job_action_name(JobAction action) {
  switch (action) {
    case JobAction::install: return "install";
    case JobAction::upgrade: return "upgrade";
    case JobAction::uninstall: return "uninstall";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new action is not handled.
  return "install";
}

// Queued, prechecking, installing and verifying give false, and so does a status text not listed
// here. A new final status must be added to this test.
bool is_final_status(std::string_view status) {
  return status == job_status::succeeded || status == job_status::failed || status == job_status::cancelled ||
         status == job_status::skipped || status == job_status::needs_attention;
}

Result<std::string> serialize_snapshot(const Snapshot& snapshot) { return dump(snapshot_json(snapshot)); }

Result<std::string> serialize_job(const Job& job) { return dump(job_json(job)); }

Result<std::string> serialize_job_without_logs(const Job& job) {
  ojson out = job_json(job);
  // Removing the member from the full form keeps the other members and their order the same as in
  // serialize_job.
  out.erase("logs");
  return dump(out);
}

Result<std::string> serialize_update_status(const UpdateStatus& status) {
  ojson out = ojson::object();
  out["updates"] = update_records_json(status.updates);
  out["checkedAt"] = optional_value(status.checkedAt);
  out["checking"] = status.checking;
  out["error"] = optional_value(status.error);
  out["notificationError"] = optional_value(status.notificationError);
  return dump(out);
}

Result<std::string> serialize_update_records(const std::vector<UpdateRecord>& records) {
  return dump(update_records_json(records));
}

Result<std::string> serialize_detections(const std::vector<Detection>& detections) {
  ojson out = ojson::array();
  for (const Detection& detection : detections) out.push_back(detection_json(detection));
  return dump(out);
}

Result<std::string> serialize_system_info(const SystemInfo& info) {
  ojson out = ojson::object();
  out["os"] = info.os;
  out["arch"] = info.arch;
  out["wingetVersion"] = optional_value(info.wingetVersion);
  out["supported"] = info.supported;
  return dump(out);
}

Result<Snapshot> deserialize_snapshot(std::string_view json_text) {
  return read_text<Snapshot>(json_text,
                             [](const Node& n, Snapshot& s) { return read_record(n, snapshot_shape(), s); });
}

Result<Job> deserialize_job(std::string_view json_text) { return read_text<Job>(json_text, read_job); }

// Expects JSON text, so the action must still have its quotes, whereas job_action_from_str takes
// the bare word.
Result<JobAction> deserialize_job_action(std::string_view json_text) {
  return read_text<JobAction>(json_text, read_job_action);
}

Result<JobAction> job_action_from_str(std::string_view text) {
  if (const auto action = job_action_named(text)) return *action;
  // There is no parsed node here, so the message is built from the text alone, without an offset.
  return Error{unknown_variant_message(text, {"install", "upgrade", "uninstall"})};
}

Result<std::optional<VersionReplacement>> deserialize_version_replacement(std::string_view json_text) {
  // Blank text is not valid JSON and would fail in the parser, so it is answered first as a
  // success without a replacement. Callers must check the Result for an error before they look at
  // the optional inside it.
  if (is_blank(json_text)) return std::optional<VersionReplacement>{};
  return read_text<std::optional<VersionReplacement>>(
      json_text, [](const Node& n, std::optional<VersionReplacement>& out) {
        return read_optional(n, out, read_version_replacement);
      });
}

// Lies outside the unnamed namespace because the header offers it to callers that already hold a
// parsed node. The text reader above goes through it as well, so both ways in use the same shape.
ReadStatus read_version_replacement(const Node& node, VersionReplacement& out) {
  return read_record(node, version_replacement_shape(), out);
}

}  // namespace vantora
