/*
 * Turns WinGet's export file, its console tables and the version line of node.exe into records.
 * The export goes through parse_export_json to match_catalog_packages; a table goes through
 * tokenize_table to parse_inventory_lines or parse_upgrade_table, which both find the id with
 * find_token and read what follows it with version_after. Cells are found by their place after the
 * id, not by column offsets or headings. No state is kept between calls.
 */
#include "core/winget_output.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace vantora {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A missing key and a value that is no object both give nullptr, so callers test once. The pointer
// leads into `object` and lives no longer than it.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

bool is_bound_sign(std::string_view token) { return token == "<" || token == ">"; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Index of the first token equal to the id, ignoring ASCII case. A package whose name is its id shows the
// id twice in a row (Name and Id columns); the second one is the id column, so versions are read after it.
std::optional<std::size_t> find_token(const std::vector<std::string_view>& tokens, std::string_view id) {
  // Whole tokens are compared: the id "Foo.Bar" does not match the token "Foo.Bar.Beta".
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!equals_ignore_ascii_case(tokens[i], id)) continue;
    if (i + 1 < tokens.size() && equals_ignore_ascii_case(tokens[i + 1], id)) ++i;
    return i;
  }
  return std::nullopt;
}

// The version token after the id at `at`, skipping one lone bound sign.
std::optional<std::size_t> version_after(const std::vector<std::string_view>& tokens, std::size_t at) {
  // For "Foo.Bar < 1.2" with `at` 0, `next` moves from 1 to 2 and names "1.2"; a line ending at
  // the id or the sign gives nothing.
  std::size_t next = at + 1;
  if (next < tokens.size() && is_bound_sign(tokens[next])) ++next;
  if (next >= tokens.size()) return std::nullopt;
  return next;
}

}  // namespace

Result<std::vector<ExportedPackage>> parse_export_json(std::string_view file_bytes) {
  if (!is_valid_utf8(file_bytes)) return Error{std::string(export_not_utf8)};
  while (file_bytes.substr(0, byte_order_mark.size()) == byte_order_mark) {
    file_bytes.remove_prefix(byte_order_mark.size());
  }
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(file_bytes);
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }

  const nlohmann::json* sources = member(document, "Sources");
  if (sources == nullptr || !sources->is_array()) return Error{std::string(export_no_sources)};

  std::vector<ExportedPackage> packages;
  // All or nothing: one malformed source or package discards what was collected before it. Empty
  // lists are no error and add nothing.
  for (const nlohmann::json& source : *sources) {
    const nlohmann::json* list = member(source, "Packages");
    if (list == nullptr || !list->is_array()) return Error{std::string(export_no_packages)};
    for (const nlohmann::json& package : *list) {
      const nlohmann::json* id = member(package, "PackageIdentifier");
      if (id == nullptr || !id->is_string()) return Error{std::string(export_bad_package)};
      ExportedPackage entry{id->get<std::string>(), std::nullopt};
      // Unlike the id, the version may be missing or no string; the package is then kept without
      // one.
      if (const nlohmann::json* version = member(package, "Version"); version && version->is_string()) {
        entry.version = version->get<std::string>();
      }
      packages.push_back(std::move(entry));
    }
  }
  return packages;
}

bool has_table_separator(std::string_view text) {
  for (const std::string& line : split_lines(text)) {
    std::string_view trimmed = trim_whitespace(line);
    // The length test also rules out empty lines, for which find_first_not_of would return npos
    // too.
    if (trimmed.size() >= 8 && trimmed.find_first_not_of('-') == std::string_view::npos) return true;
  }
  return false;
}

TableTokens tokenize_table(std::string_view text) {
  TableTokens table;
  // The lines are complete before any view is taken, as growing the vector later could move short
  // strings. Moving the table keeps the views good; a copy's views would still point into the
  // original.
  table.lines = split_lines(text);
  table.tokens.reserve(table.lines.size());
  for (const std::string& line : table.lines) table.tokens.push_back(split_whitespace(line));
  return table;
}

std::vector<Installation> match_catalog_packages(const std::vector<PackageChannel>& channels,
                                                 const std::vector<ExportedPackage>& exported) {
  std::vector<Installation> found;
  for (const PackageChannel& channel : channels) {
    for (const ExportedPackage& package : exported) {
      if (equals_ignore_ascii_case(package.id, channel.packageId)) {
        found.push_back(Installation{channel.packageId, package.version, "WinGet", false});
        break;
      }
    }
  }
  return found;
}

std::vector<Installation> parse_inventory_lines(const std::vector<PackageChannel>& channels,
                                                const TableTokens& table) {
  std::vector<Installation> found;
  for (const PackageChannel& channel : channels) {
    for (const std::vector<std::string_view>& tokens : table.tokens) {
      std::optional<std::size_t> id_at = find_token(tokens, channel.packageId);
      if (!id_at) continue;
      std::optional<std::size_t> version_at = version_after(tokens, *id_at);
      // A line that ends at the id does not settle the channel; a later line may still hold a
      // version.
      if (!version_at) continue;
      found.push_back(Installation{channel.packageId, std::string(tokens[*version_at]), "WinGet", false});
      break;
    }
  }
  return found;
}

std::vector<Installation> parse_inventory_lines(const std::vector<PackageChannel>& channels,
                                                std::string_view text) {
  // The temporary table lives until the call returns, and the records own their strings.
  return parse_inventory_lines(channels, tokenize_table(text));
}

std::vector<UpdateRecord> parse_upgrade_table(const std::vector<Tool>& tools, const TableTokens& table) {
  std::vector<UpdateRecord> records;
  for (const Tool& tool : tools) {
    bool done = false;
    // Channels outside, lines inside: an earlier channel wins even when a later one stands higher
    // in the table.
    for (const PackageChannel& channel : tool_channels(tool)) {
      for (const std::vector<std::string_view>& tokens : table.tokens) {
        std::optional<std::size_t> id_at = find_token(tokens, channel.packageId);
        if (!id_at) continue;
        std::optional<std::size_t> current_at = version_after(tokens, *id_at);
        if (!current_at || *current_at + 1 >= tokens.size()) continue;
        std::string_view available = tokens[*current_at + 1];
        // In "Foo.Bar 1.2 winget" the token after the version starts with 'w', so the line offers
        // no update and the search goes on.
        if (available.front() != 'v' && !is_ascii_digit(available.front())) continue;
        records.push_back(UpdateRecord{tool.id, std::string(tokens[*current_at]), std::string(available),
                                       channel.packageId});
        done = true;
        break;
      }
      if (done) break;
    }
  }
  return records;
}

std::vector<UpdateRecord> parse_upgrade_table(const std::vector<Tool>& tools, std::string_view text) {
  return parse_upgrade_table(tools, tokenize_table(text));
}

std::optional<std::string> clean_node_version(std::string_view output) {
  std::string text = decode_utf8_lossy(output);
  std::string_view cleaned = trim_whitespace(text);
  while (!cleaned.empty() && cleaned.front() == 'v') cleaned.remove_prefix(1);
  int dots = 0;
  for (char c : cleaned) {
    if (c == '.') {
      ++dots;
    } else if (!is_ascii_digit(c)) {
      // "21.0.0-nightly" ends here at the hyphen, and output of several lines at its inner line
      // break.
      return std::nullopt;
    }
  }
  if (dots != 2) return std::nullopt;
  return std::string(cleaned);
}

}  // namespace vantora
