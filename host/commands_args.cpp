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

}  // namespace vantora
