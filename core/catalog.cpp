/*
 * Reads catalog JSON into Tool records and answers questions about them. load_catalog passes the
 * embedded text to parse_catalog, which reads a list through read_tool; that reader follows
 * tool_shape and hands packageAliases on to the channel reader. The channel functions then work on
 * one parsed Tool and return copies, while find_tool points into the caller's vector.
 */
#include "core/catalog.hpp"

#include "base/json_read.hpp"

namespace vantora {

namespace {

using namespace json_read;

constexpr std::string_view rejected_channel = "Katalog dışı paket kanalı reddedildi.";

// The shape is built on the first call and shared by later ones. Each lambda ties a JSON key to
// the member it fills.
const RecordShape<PackageChannel>& package_channel_shape() {
  static const RecordShape<PackageChannel> shape{
      expecting_package_channel,
      "struct PackageChannel with 2 elements",
      2,
      {
          {"packageId", true, [](const Node& n, PackageChannel& c) { return read_string(n, c.packageId); }},
          {"label", true, [](const Node& n, PackageChannel& c) { return read_string(n, c.label); }},
      }};
  return shape;
}

ReadStatus read_package_channel(const Node& node, PackageChannel& out) {
  return read_record(node, package_channel_shape(), out);
}

ReadStatus read_package_channels(const Node& node, std::vector<PackageChannel>& out) {
  return read_list(node, out, read_package_channel);
}

// Only six members of an entry matter to the core; the web interface reads the rest from the same text.
const RecordShape<Tool>& tool_shape() {
  static const RecordShape<Tool> shape{
      expecting_tool,
      "struct Tool with 6 elements",
      4,
      {
          {"id", true, [](const Node& n, Tool& t) { return read_string(n, t.id); }},
          {"name", true, [](const Node& n, Tool& t) { return read_string(n, t.name); }},
          {"packageId", true, [](const Node& n, Tool& t) { return read_string(n, t.packageId); }},
          {"licenseUrl", true, [](const Node& n, Tool& t) { return read_string(n, t.licenseUrl); }},
          {"channelLabel", false, [](const Node& n, Tool& t) { return read_string(n, t.channelLabel); }},
          {"packageAliases", false, [](const Node& n, Tool& t) { return read_package_channels(n, t.packageAliases); }},
      }};
  return shape;
}

ReadStatus read_tool(const Node& node, Tool& out) { return read_record(node, tool_shape(), out); }

}  // namespace

Result<std::vector<Tool>> parse_catalog(std::string_view json_text) {
  return read_text<std::vector<Tool>>(json_text,
                                      [](const Node& n, std::vector<Tool>& tools) { return read_list(n, tools, read_tool); });
}

Result<std::vector<Tool>> load_catalog() { return parse_catalog(embedded_catalog_json); }

// The result holds at least the main channel, even for a tool without aliases. channelLabel is
// optional in the catalog, so the first label may be empty.
std::vector<PackageChannel> tool_channels(const Tool& tool) {
  std::vector<PackageChannel> channels;
  channels.reserve(1 + tool.packageAliases.size());
  channels.push_back(PackageChannel{tool.packageId, tool.channelLabel});
  channels.insert(channels.end(), tool.packageAliases.begin(), tool.packageAliases.end());
  return channels;
}

// Compares ids exactly, case included. For a tool with package A and alias B, asking for B gives a
// copy whose packageId is B, and asking for C gives the error.
Result<Tool> select_channel(const Tool& tool, std::string_view package_id) {
  for (const PackageChannel& channel : tool_channels(tool)) {
    if (channel.packageId == package_id) {
      Tool chosen = tool;
      chosen.packageId = channel.packageId;
      // With the aliases gone, tool_channels on the copy yields just the chosen package.
      chosen.packageAliases.clear();
      return chosen;
    }
  }
  return Error{std::string(rejected_channel)};
}

// The pointer refers to an element of `tools`, so it lasts only as long as that vector stays alive
// and unchanged. Null means no such id.
const Tool* find_tool(const std::vector<Tool>& tools, std::string_view id) {
  for (const Tool& tool : tools) {
    if (tool.id == id) return &tool;
  }
  return nullptr;
}

Result<std::vector<PackageChannel>> deserialize_package_channel(std::string_view json_text) {
  return read_text<std::vector<PackageChannel>>(json_text, read_package_channels);
}

}  // namespace vantora
