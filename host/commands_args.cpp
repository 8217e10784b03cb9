#include "host/commands_args.hpp"

namespace vantora {

std::string missing_argument_error(std::string_view command, std::string_view key) {
  return "`" + std::string(command) + "` komutu için `" + std::string(key) + "` bağımsız değişkeni eksik.";
}

std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "`" + std::string(command) + "` komutu için `" + std::string(key) +
         "` bağımsız değişkeni okunamadı: " + std::string(reason);
}

json_read::ReadStatus read_string_map(const json_read::Node& node, std::map<std::string, std::string>& out) {
  if (node.kind != json_read::Node::Kind::object) return json_read::invalid_type(node, "a map");
  out.clear();
  for (const json_read::Member& member : node.members) {
    std::string value;
    if (json_read::ReadStatus read = json_read::read_string(member.value, value); !read) return read;
    out[member.name] = std::move(value);
  }
  return {};
}

std::string CommandArgs::text(std::string_view key) const {
  if (!args_.is_object()) return "null";
  auto found = args_.find(std::string(key));
  if (found == args_.end()) return "null";
  return found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<CommandArgs::Found> CommandArgs::member(std::string_view key) const {
  Found found;
  if (!args_.is_object()) return found;
  auto it = args_.find(std::string(key));
  if (it == args_.end()) return found;
  // The shell already parsed the call; the strict reader gets the member's own text so its messages
  // describe the value the page sent.
  std::string text = it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Result<json_read::Node> node = json_read::parse(text);
  if (!node.ok()) return Error{invalid_argument_error(command_, key, node.error())};
  found.has_value = true;
  found.node = std::move(node.value());
  return found;
}

}  // namespace vantora
