#pragma once
// Reading a command's arguments: members of the call's JSON object under their camelCase keys, each
// converted by the strict JSON reader. A required argument that is missing or cannot be converted fails
// the call with an error naming the key and the command; the command's body does not run. An optional
// argument that is missing or null reads as none.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "base/json_read.hpp"

namespace vantora {

// "`{command}` komutu için `{key}` bağımsız değişkeni eksik." / "... okunamadı: {reason}"
std::string missing_argument_error(std::string_view command, std::string_view key);
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason);

// An object of text to text (`expectedVersions`, `packageIds`).
json_read::ReadStatus read_string_map(const json_read::Node& node, std::map<std::string, std::string>& out);

class CommandArgs {
 private:
  struct Found {
    bool has_value = false;
    json_read::Node node;
  };

 public:
  CommandArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  template <class T, class Read>
  Result<T> required(std::string_view key, Read read) const {
    Result<Found> node = member(key);
    if (!node.ok()) return Error{node.error()};
    if (!node->has_value) return Error{missing_argument_error(command_, key)};
    T value{};
    if (json_read::ReadStatus read_value = read(node->node, value); !read_value) {
      return Error{invalid_argument_error(command_, key, read_value.error().message)};
    }
    return value;
  }

  template <class T, class Read>
  Result<std::optional<T>> optional(std::string_view key, Read read) const {
    Result<Found> node = member(key);
    if (!node.ok()) return Error{node.error()};
    std::optional<T> value;
    if (!node->has_value || node->node.kind == json_read::Node::Kind::null) return value;
    T read_value{};
    if (json_read::ReadStatus read_present = read(node->node, read_value); !read_present) {
      return Error{invalid_argument_error(command_, key, read_present.error().message)};
    }
    value = std::move(read_value);
    return value;
  }

  // The member's JSON text ("null" when missing), for readers that take text.
  std::string text(std::string_view key) const;
  std::string_view command() const { return command_; }

 private:
  Result<Found> member(std::string_view key) const;

  std::string command_;
  const nlohmann::json& args_;
};

}  // namespace vantora
