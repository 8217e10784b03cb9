#pragma once
// WinGet's output shapes: tables, the export file, version ordering.
#include <string>
#include <string_view>
#include <vector>

#include "sim_state.hpp"

namespace vantora::sim {

struct Table {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// Lines of a table (without line ends): header, hyphen rule, rows. Columns without any value are
// dropped, header included. With `legacy_truncate` the table is squeezed into 120 columns the way
// older releases did for redirected output.
std::vector<std::string> render_table(const Table& table, bool legacy_truncate);

// Joins lines with CR LF after each; with `spinner` the spinner residue precedes the first line.
std::string console_text(const std::vector<std::string>& lines, bool spinner);

// The export document for the packages given (id, version), tab-indented with sorted members.
std::string export_json(const std::vector<InstalledPackage>& packages, const std::string& winget_version,
                        const std::string& creation_date);

// Negative, zero or positive like strcmp, by WinGet's rule: dot-separated parts, numbers compared as
// numbers, a missing part counts as 0. A leading "< " or "> " bound is ignored.
int compare_versions(std::string_view a, std::string_view b);

std::size_t display_width(std::string_view utf8);

}  // namespace vantora::sim
