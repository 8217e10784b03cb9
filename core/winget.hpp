#pragma once
// Everything the WinGet runs share: the command, every argument list the program uses, the scope
// probes, the Windows 11 gate and the reply of `system_info`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/records.hpp"
#include "platform/process.hpp"

namespace vantora {

class Registry;

inline constexpr std::string_view winget_program = "winget.exe";
inline constexpr std::string_view node_program = "node.exe";

// WinGet's "no installed package found".
inline constexpr std::int32_t winget_no_package_found = static_cast<std::int32_t>(0x8A150014u);

inline constexpr std::string_view missing_upgrade_target_error = "Güncelleme hedef sürümü bulunamadı.";
inline constexpr std::string_view os_windows_11 = "Windows 11";
inline constexpr std::string_view os_unsupported = "Windows (sürüm desteklenmiyor)";
inline constexpr std::string_view system_arch = "x86_64";
inline constexpr std::uint32_t windows_11_first_build = 22000;

// A new "winget.exe" command without arguments.
ChildCommand winget_command();
// "node.exe" "--version", the Node.js probe of the inventory scan.
ChildCommand node_version_command();

// Query argument lists, in order.
std::vector<std::string> winget_export_args(std::string_view export_path);
std::vector<std::string> winget_list_args();
std::vector<std::string> winget_upgrade_list_args();
std::vector<std::string> winget_show_versions_args(std::string_view package_id);
std::vector<std::string> winget_scope_probe_args(std::string_view package_id, std::string_view scope);
std::vector<std::string> winget_version_args();

// The arguments of one installer job, or missing_upgrade_target_error for an upgrade without target.
Result<std::vector<std::string>> winget_operation_args(std::string_view package_id, JobAction action,
                                                       const std::optional<std::string>& target_version,
                                                       const std::optional<std::string>& scope);

// An answer WinGet may fail to give: a failed probe is "unknown", never "no".
enum class ProbeAnswer { yes, no, unknown };

// Whether WinGet lists exactly this package in scope "user" or "machine": exit 0 with the id among the
// output's tokens is yes, exit 0 without it or "no installed package found" is no, a start failure or
// any other exit is unknown.
ProbeAnswer probe_install_scope(std::string_view package_id, std::string_view scope);
// The same verdict for a finished (or failed to start) probe run.
ProbeAnswer scope_probe_answer(const Result<CapturedRun>& run, std::string_view package_id);

// Yes when the package is installed for the current user and not machine-wide. A user probe that is not
// yes decides alone (the machine probe is not run); otherwise the machine probe's yes/no is negated and
// its unknown stays unknown. Callers must not plan an uninstall on unknown.
ProbeAnswer probe_user_only_install(std::string_view package_id);

// "CurrentBuildNumber" as an unsigned 32-bit decimal: optional leading "+", digits only, no overflow.
std::optional<std::uint32_t> parse_build_number(std::string_view text);

// Reads the build number afresh from the registry; any failure counts as not Windows 11.
bool is_windows_11();
bool is_windows_11(const Registry& registry);

// The reply of `system_info`: the WinGet version query first, then the registry. Cannot fail.
SystemInfo system_info_blocking();
SystemInfo system_info_blocking(const Registry& registry);
// The record for a finished (or failed to start) version query and a gate verdict.
SystemInfo make_system_info(const Result<CapturedRun>& version_query, bool windows_11);

}  // namespace vantora
