/*
 * Turns a link identifier into an address and hands it to the opener. The identifier is only
 * compared, never made part of the address.
 */
#include "host/link_opener.hpp"

#include "core/catalog.hpp"

namespace vantora {

Result<std::string> catalog_link_address(const std::optional<std::string>& tool_id) {
  if (!tool_id) return std::string(winget_repository_url);
  // The fixed names come before the catalog, so they work even when it cannot be loaded, and they
  // win over a catalog tool with the same id.
  if (*tool_id == "flutter") return std::string(flutter_guide_url);
  if (*tool_id == "laravel") return std::string(laravel_guide_url);
  Result<std::vector<Tool>> tools = load_catalog();
  if (!tools.ok()) return Error{tools.error()};
  const Tool* tool = find_tool(tools.value(), *tool_id);
  if (tool == nullptr) return Error{std::string(link_refused_text)};
  return tool->licenseUrl;
}

Status open_catalog_link(LinkOpener& opener, const std::optional<std::string>& tool_id) {
  Result<std::string> address = catalog_link_address(tool_id);
  if (!address.ok()) return Error{address.error()};
  Status opened = opener.open(address.value());
  if (!opened.ok()) return Error{std::string(link_open_failed_text) + opened.error()};
  return {};
}

}  // namespace vantora
