#pragma once
// The fixed catalog of developer tools, compiled into the program.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantora {

struct PackageChannel {
  std::string packageId;
  std::string label;
  bool operator==(const PackageChannel&) const = default;
};

struct Tool {
  std::string id;
  std::string name;
  std::string packageId;
  std::string licenseUrl;
  std::string channelLabel;
  std::vector<PackageChannel> packageAliases;
  bool operator==(const Tool&) const = default;
};

inline constexpr std::string_view expecting_tool = "struct Tool";
inline constexpr std::string_view expecting_package_channel = "struct PackageChannel";

// The embedded catalog text (the same bytes the web interface imports).
extern const std::string_view embedded_catalog_json;

// Parses the embedded text on every call; no cache.
Result<std::vector<Tool>> load_catalog();
// Same rules for any catalog text (tests feed broken entries through this).
Result<std::vector<Tool>> parse_catalog(std::string_view json_text);
// Main channel first, then the aliases in catalog order.
std::vector<PackageChannel> tool_channels(const Tool& tool);
// A copy of the tool reached through exactly that package, or "Katalog dışı paket kanalı reddedildi.".
Result<Tool> select_channel(const Tool& tool, std::string_view package_id);
const Tool* find_tool(const std::vector<Tool>& tools, std::string_view id);
// Reads a `packageAliases` array: each element an object {packageId, label} or an array of those two values.
Result<std::vector<PackageChannel>> deserialize_package_channel(std::string_view json_text);

}  // namespace vantora
