/*
 * Runs WinGet, matches its answer to the catalog and builds one detection per tool. scan_inventory
 * takes the WinGet lock, then run_winget_step tries an export to a temporary file and falls back
 * to the printed list. Either way the step yields installation lists in catalog order or a reason
 * text, which become detections. The Node.js probe runs last because it edits the finished
 * detections.
 */
#include "core/inventory.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "base/path_text.hpp"
#include "core/catalog.hpp"
#include "core/text.hpp"
#include "core/winget.hpp"
#include "core/winget_output.hpp"
#include "platform/error_text.hpp"

namespace vantora {
namespace {

std::int64_t current_process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

std::string start_failure(const std::string& reason) { return "WinGet başlatılamadı: " + reason; }

// What the WinGet step gives: one installation list per catalog tool, or the reason it could not.
using WingetStep = std::variant<std::vector<std::vector<Installation>>, std::string>;

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Cleared so that a value left by an earlier call is not reported as the reason for this
  // failure. If opening fails without setting errno, ENOENT stands in.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    int code = errno != 0 ? errno : ENOENT;
    return Error{errno_text(code)};
  }
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Error{errno_text(errno != 0 ? errno : EIO)};
  return bytes;
}

// One empty list per tool, not an empty outer vector: scan_inventory indexes the result by catalog
// position.
WingetStep no_installations(const std::vector<Tool>& tools) {
  return std::vector<std::vector<Installation>>(tools.size());
}

// Reads the whole export into memory and closes it before returning, so the caller can delete the
// file afterwards.
WingetStep read_export(const std::filesystem::path& export_path) {
  Result<std::string> bytes = read_whole_file(export_path);
  if (!bytes) return bytes.error();
  Result<std::vector<ExportedPackage>> exported = parse_export_json(*bytes);
  Result<std::vector<Tool>> tools = load_catalog();
  // A catalog error is returned ahead of a malformed export. scan_inventory loads the catalog
  // again and fails as a whole on such an error, so this text matters less than the export's.
  if (!tools) return tools.error();
  if (!exported) return exported.error();
  std::vector<std::vector<Installation>> found;
  found.reserve(tools->size());
  for (const Tool& tool : *tools) found.push_back(match_catalog_packages(tool_channels(tool), *exported));
  return found;
}

WingetStep read_table(const ChildRunner& run) {
  ChildCommand list = winget_command();
  list.args = winget_list_args();
  Result<CapturedRun> listed = run(list);
  if (!listed) return start_failure(listed.error());
  Result<std::vector<Tool>> tools = load_catalog();
  // Tested before the general non-zero check, which would otherwise turn an empty machine into a
  // failure.
  if (listed->exit_code == winget_no_package_found) {
    if (!tools) return tools.error();
    return no_installations(*tools);
  }
  if (listed->exit_code != 0) {
    // The cast keeps the bit pattern of a negative exit code: -1 is formatted as 0xFFFFFFFF's
    // value, 4294967295.
    return "Araçlar doğrulanamadı. WinGet kaynağını ve bağlantını kontrol et. WinGet: " +
           format_exit_code_hex(static_cast<std::uint32_t>(listed->exit_code)) + ".";
  }
  std::string text = decode_utf8_lossy(listed->out);
  if (!tools) return tools.error();
  // Without a separator the columns cannot be located. Giving a reason marks the tools unknown;
  // carrying on could report them as not detected.
  if (!has_table_separator(text)) return std::string(table_format_unknown);
  TableTokens table = tokenize_table(text);
  std::vector<std::vector<Installation>> found;
  found.reserve(tools->size());
  for (const Tool& tool : *tools) found.push_back(parse_inventory_lines(tool_channels(tool), table));
  return found;
}

// The table is read only when the export ran and ended with a code other than success or "no
// package found". An export that succeeded but cannot be read or parsed gives its reason directly,
// with no second attempt.
WingetStep run_winget_step(const std::filesystem::path& export_path, const ChildRunner& run) {
  ChildCommand export_command = winget_command();
  export_command.args = winget_export_args(path_text(export_path));
  Result<CapturedRun> exported = run(export_command);
  if (!exported) return start_failure(exported.error());
  if (exported->exit_code == 0) return read_export(export_path);
  // Nothing installed from the source: an empty inventory, not a broken WinGet.
  if (exported->exit_code == winget_no_package_found) {
    Result<std::vector<Tool>> tools = load_catalog();
    if (!tools) return tools.error();
    return no_installations(*tools);
  }
  return read_table(run);
}

// A Node.js that cannot be started, exits with an error or prints no usable version leaves the
// detections as they are.
void probe_node(std::vector<Detection>& detections, const ChildRunner& run) {
  Result<CapturedRun> probe = run(node_version_command());
  if (!probe || probe->exit_code != 0) return;
  if (std::optional<std::string> version = clean_node_version(probe->out)) apply_node_probe(detections, *version);
}

}  // namespace

std::filesystem::path export_file_path(const std::filesystem::path& cache_dir, std::int64_t pid,
                                       std::uint64_t millis) {
  return cache_dir / ("inventory-" + std::to_string(pid) + "-" + std::to_string(millis) + ".json");
}

Detection build_detection(std::string tool_id, std::vector<Installation> installations) {
  Detection detection;
  detection.toolId = std::move(tool_id);
  detection.status = std::string(installations.empty() ? detection_status::not_detected : detection_status::installed);
  if (!installations.empty()) {
    // Falls back to the first entry when none is active. For entries 1.0 (inactive) and 2.0
    // (active), the detection shows 2.0.
    const Installation* primary = &installations.front();
    for (const Installation& installation : installations) {
      if (installation.active) {
        primary = &installation;
        break;
      }
    }
    detection.version = primary->version;
    detection.packageId = primary->packageId;
  }
  // Moved last, because the empty test and the search for the primary entry still read the
  // parameter.
  detection.installations = std::move(installations);
  return detection;
}

// If WinGet lists 20.1.0 and the probe reports 22.3.0, the list gains an active PATH entry and the
// detection shows 22.3.0. If the probe reports 20.1.0, the WinGet entry is marked instead and no
// entry is added.
void apply_node_probe(std::vector<Detection>& detections, const std::string& version) {
  for (Detection& detection : detections) {
    if (detection.toolId != "node") continue;
    bool matched = false;
    for (Installation& installation : detection.installations) {
      if (installation.version == version) {
        installation.active = true;
        matched = true;
        break;
      }
    }
    if (!matched) {
      detection.installations.push_back(Installation{std::nullopt, version, std::string(node_probe_method), true});
    }
    detection.status = std::string(detection_status::installed);
    detection.version = version;
    // The package comes from the first active entry. When that is the PATH entry, the package id
    // is cleared, since no WinGet package stands behind it.
    for (const Installation& installation : detection.installations) {
      if (installation.active) {
        detection.packageId = installation.packageId;
        break;
      }
    }
    return;
  }
}

Result<std::vector<Detection>> scan_inventory(AppState& state) {
  return scan_inventory(state, [](const ChildCommand& command) { return run_captured(command); });
}

Result<std::vector<Detection>> scan_inventory(AppState& state, const ChildRunner& run) {
  std::lock_guard winget(state.winget_lock);
  std::filesystem::path export_path = export_file_path(state.cache_dir, current_process_id(), now_millis());
  WingetStep step = run_winget_step(export_path, run);
  std::error_code ignored;
  // Done whether the step succeeded or not. The error_code overload keeps a file that was never
  // written, or cannot be deleted, from throwing.
  std::filesystem::remove(export_path, ignored);

  Result<std::vector<Tool>> tools = load_catalog();
  if (!tools) return Error{tools.error()};
  std::vector<Detection> detections;
  detections.reserve(tools->size());
  if (auto* found = std::get_if<std::vector<std::vector<Installation>>>(&step)) {
    // Indexing both by `i` is valid because the step sized its lists from the same embedded
    // catalog, in the same order.
    for (std::size_t i = 0; i < tools->size(); ++i) {
      detections.push_back(build_detection((*tools)[i].id, std::move((*found)[i])));
    }
  } else {
    const std::string& issue = std::get<std::string>(step);
    for (const Tool& tool : *tools) {
      detections.push_back(Detection{tool.id, std::string(detection_status::unknown), std::nullopt, std::nullopt, {}, issue});
    }
  }
  // Runs after a WinGet failure too, so "node" can end up installed while the other tools stay
  // unknown.
  probe_node(detections, run);
  return detections;
}

Result<std::vector<Detection>> scan_tools_blocking(AppHandle& app) { return scan_inventory(app.state()); }

}  // namespace vantora
