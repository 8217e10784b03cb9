#pragma once
// Readers of what WinGet prints: the export file of installed packages, the installed-package table, the
// upgrade table, and the version line of node.exe. Pure functions over text, so they are tested without
// processes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/catalog.hpp"
#include "core/records.hpp"

namespace vantora {

struct ExportedPackage {
  std::string id;
  std::optional<std::string> version;
  bool operator==(const ExportedPackage&) const = default;
};

inline constexpr std::string_view export_not_utf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view export_no_sources = "WinGet envanter biçimi tanınamadı.";
inline constexpr std::string_view export_no_packages = "WinGet paket listesi okunamadı.";
inline constexpr std::string_view export_bad_package = "WinGet paket kimliği okunamadı.";
inline constexpr std::string_view table_format_unknown = "WinGet envanter tablosunun biçimi tanınamadı.";

// The export file's raw bytes: strict UTF-8, any number of leading U+FEFF skipped, one JSON value, then
// the packages of every source in file order. The first problem stops the walk and is the error.
Result<std::vector<ExportedPackage>> parse_export_json(std::string_view file_bytes);

// The installed-package table is accepted only when some line, trimmed, is 8 or more hyphens.
bool has_table_separator(std::string_view text);

// A table split once into lines of tokens, so matching many channels does not split it again.
struct TableTokens {
  std::vector<std::string> lines;
  std::vector<std::vector<std::string_view>> tokens;  // views into `lines`
};
TableTokens tokenize_table(std::string_view text);

// For each channel in order: the first exported package with the same id (ASCII case ignored). The
// installation carries the id as the catalog spells it.
std::vector<Installation> match_catalog_packages(const std::vector<PackageChannel>& channels,
                                                 const std::vector<ExportedPackage>& exported);

// For each channel in order: the first line holding the id as a token followed by a version token (a lone
// "<" or ">" before the version is skipped).
std::vector<Installation> parse_inventory_lines(const std::vector<PackageChannel>& channels,
                                                const TableTokens& table);
std::vector<Installation> parse_inventory_lines(const std::vector<PackageChannel>& channels,
                                                std::string_view text);

// At most one update per tool, in catalog order; a tool's own package wins over its aliases.
std::vector<UpdateRecord> parse_upgrade_table(const std::vector<Tool>& tools, const TableTokens& table);
std::vector<UpdateRecord> parse_upgrade_table(const std::vector<Tool>& tools, std::string_view text);

// "v20.11.1\r\n" -> "20.11.1": trimmed, every leading "v" removed, then exactly two dots and otherwise
// ASCII digits only. Anything else is no version.
std::optional<std::string> clean_node_version(std::string_view output);

}  // namespace vantora
