#pragma once
// Reading a command's arguments: members of the call's parsed JSON object under their camelCase keys, each
// converted by the strict JSON reader. A required argument that is missing or cannot be converted fails
// the call with an error naming the key and the command; the command's body does not run. An optional
// argument that is missing or null reads as none. A key given twice counts with its last value; a record
// inside an argument refuses a repeated member, as every record does.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "base/result.hpp"

namespace vantora {

struct Settings;               // core/settings.hpp
struct SnapshotAsk;            // core/queue_text.hpp
struct StartOperationRequest;  // core/plan.hpp
struct StartVersionRequest;    // core/versions.hpp

// "`{command}` komutu için `{key}` bağımsız değişkeni eksik." / "... okunamadı: {reason}"
std::string missing_argument_error(std::string_view command, std::string_view key);
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason);

// An object of text to text (`expectedVersions`, `packageIds`).
json_read::ReadStatus read_string_map(const json_read::Node& node, std::map<std::string, std::string>& out);

// The arguments of one call, named after the command they were sent to.
class CommandArgs {
 public:
  // `args` must outlive the reader.
  CommandArgs(std::string_view command, const json_read::Node& args) : command_(command), args_(args) {}

  template <class T, class Read>
  Result<T> required(std::string_view key, Read read) const {
    const json_read::Node* node = json_read::find_member(args_, key);
    if (node == nullptr) return Error{missing_argument_error(command_, key)};
    T value{};
    if (json_read::ReadStatus read_value = read(*node, value); !read_value) {
      return Error{invalid_argument_error(command_, key, read_value.error().message)};
    }
    return value;
  }

  template <class T, class Read>
  Result<std::optional<T>> optional(std::string_view key, Read read) const {
    const json_read::Node* node = json_read::find_member(args_, key);
    std::optional<T> value;
    if (node == nullptr || node->kind == json_read::Node::Kind::null) return value;
    T read_value{};
    if (json_read::ReadStatus read_present = read(*node, read_value); !read_present) {
      return Error{invalid_argument_error(command_, key, read_present.error().message)};
    }
    value = std::move(read_value);
    return value;
  }

 private:
  std::string command_;
  const json_read::Node& args_;
};

// The readers of the commands that take arguments, in the order the page's calls list them (also used by
// tests of the rules). The commands without arguments ignore whatever they are sent.

// `get_snapshot` takes two optional arguments. `since` is the revision of the queue the page already holds:
//  - left out or null: the whole `Snapshot` as always, {"jobs":[...],"active":b,"cancelRequested":b};
//  - a revision of the current line: `null` when nothing changed since it, otherwise
//    {"revision":"<line>-<n>","reset":false,"jobs":[...],"active":b,"cancelRequested":b} where `jobs` holds
//    only the jobs changed or added since it, in queue order (a job with a known id replaces the page's
//    copy of it, the others are appended);
//  - any other text (the empty text when the page holds nothing yet, a revision from before the history
//    was cleared or the program restarted): the same form with "reset":true and every job, which
//    replaces the page's copy.
// A revision is opaque to the page: it sends back the last one it applied.
// `finishedLogs`, true when left out or null: false leaves the `logs` member out of every job in a final
// status of a reply that holds the whole queue (either form); the changes of the page's own line always
// carry whole jobs. The page reads the logs it shows with `get_job_logs`.
Result<SnapshotAsk> read_get_snapshot_args(const CommandArgs& args);
// `get_job_logs` takes `ids`, a list of at most `max_job_log_ids` job ids, and replies an object from each
// id of a job in the queue to its log, a list of lines: {"<id>":["line",...],...}; ids of no job are left
// out (a history cleared meanwhile).
inline constexpr std::size_t max_job_log_ids = 200;
Result<std::vector<std::string>> read_get_job_logs_args(const CommandArgs& args);
Result<StartOperationRequest> read_start_operation_args(const CommandArgs& args);
Result<StartVersionRequest> read_start_version_args(const CommandArgs& args);
struct PackageVersionsArgs {
  std::string toolId;
  std::string packageId;
};
Result<PackageVersionsArgs> read_package_versions_args(const CommandArgs& args);
Result<Settings> read_set_background_settings_args(const CommandArgs& args);
Result<std::optional<std::string>> read_open_catalog_link_args(const CommandArgs& args);

}  // namespace vantora
