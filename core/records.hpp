#pragma once
// The records the core shares with the rest of the program, and their JSON forms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_read.hpp"
#include "base/result.hpp"

namespace vantora {

enum class JobAction { install, upgrade, uninstall };

// Plain text values of Job::status.
namespace job_status {
inline constexpr std::string_view queued = "queued";
inline constexpr std::string_view prechecking = "prechecking";
inline constexpr std::string_view installing = "installing";
inline constexpr std::string_view verifying = "verifying";
inline constexpr std::string_view succeeded = "succeeded";
inline constexpr std::string_view failed = "failed";
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view skipped = "skipped";
inline constexpr std::string_view needs_attention = "needs_attention";
}  // namespace job_status

// Plain text values of Detection::status.
namespace detection_status {
inline constexpr std::string_view installed = "installed";
inline constexpr std::string_view not_detected = "not_detected";
inline constexpr std::string_view unknown = "unknown";
}  // namespace detection_status

struct Job {
  std::string id;
  std::string toolId;
  std::string status;
  std::string message;
  std::vector<std::string> logs;
  std::uint64_t createdAt = 0;
  std::optional<std::int32_t> exitCode;
  bool rebootRequired = false;
  JobAction action = JobAction::install;
  std::optional<std::string> targetVersion;
  std::optional<std::string> packageId;
  std::optional<std::string> dependsOn;
  bool operator==(const Job&) const = default;
};

struct Snapshot {
  std::vector<Job> jobs;
  bool active = false;
  bool cancelRequested = false;
  bool operator==(const Snapshot&) const = default;
};

struct UpdateRecord {
  std::string toolId;
  std::string currentVersion;
  std::string availableVersion;
  std::string packageId;
  bool operator==(const UpdateRecord&) const = default;
};

struct UpdateStatus {
  std::vector<UpdateRecord> updates;
  std::optional<std::uint64_t> checkedAt;
  bool checking = false;
  std::optional<std::string> error;
  std::optional<std::string> notificationError;
  bool operator==(const UpdateStatus&) const = default;
};

struct Installation {
  std::optional<std::string> packageId;
  std::optional<std::string> version;
  std::string method;
  bool active = false;
  bool operator==(const Installation&) const = default;
};

struct Detection {
  std::string toolId;
  std::string status;
  std::optional<std::string> version;
  std::optional<std::string> packageId;
  std::vector<Installation> installations;
  std::optional<std::string> issue;
  bool operator==(const Detection&) const = default;
};

struct SystemInfo {
  std::string os;
  std::string arch;
  std::optional<std::string> wingetVersion;
  bool supported = false;
  bool operator==(const SystemInfo&) const = default;
};

struct VersionReplacement {
  std::string packageId;
  std::string version;
  bool operator==(const VersionReplacement&) const = default;
};

// Reader descriptions used in error messages.
inline constexpr std::string_view expecting_snapshot = "struct Snapshot";
inline constexpr std::string_view expecting_job = "struct Job";
inline constexpr std::string_view expecting_version_replacement = "struct VersionReplacement";

std::string_view job_action_name(JobAction action);

// Whether a job has ended for good: such a job does not change until the history is cleared.
bool is_final_status(std::string_view status);

// Writers: compact JSON, members in field order, null for an absent value.
Result<std::string> serialize_snapshot(const Snapshot& snapshot);
// One job as it stands inside a snapshot's `jobs` list.
Result<std::string> serialize_job(const Job& job);
// The same without its `logs` member, for a page that reads a finished job's log only when it shows it.
Result<std::string> serialize_job_without_logs(const Job& job);
Result<std::string> serialize_update_status(const UpdateStatus& status);
Result<std::string> serialize_update_records(const std::vector<UpdateRecord>& records);
Result<std::string> serialize_detections(const std::vector<Detection>& detections);
Result<std::string> serialize_system_info(const SystemInfo& info);

// Readers: a record from JSON text, or the reader's error message.
Result<Snapshot> deserialize_snapshot(std::string_view json_text);
Result<Job> deserialize_job(std::string_view json_text);
Result<JobAction> deserialize_job_action(std::string_view json_text);
// The `action` argument of start_operation, already unwrapped from its JSON string.
Result<JobAction> job_action_from_str(std::string_view text);
// The optional `replacement` argument: JSON text of the argument ("null" or empty text: none).
Result<std::optional<VersionReplacement>> deserialize_version_replacement(std::string_view json_text);
// The same record from a parsed value (object or [packageId, version]).
json_read::ReadStatus read_version_replacement(const json_read::Node& node, VersionReplacement& out);

}  // namespace vantora
