#pragma once
// Reading a command's arguments: members of the call's parsed JSON object under their camelCase keys, each
// converted by the strict JSON reader. A required argument that is missing or cannot be converted fails
// the call with an error naming the key and the command; the command's body does not run. An optional
// argument that is missing or null reads as none. A key given twice counts with its last value; a record
// inside an argument refuses a repeated member, as every record does.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_read.hpp"
#include "base/result.hpp"

namespace vantora {

// "`{command}` komutu için `{key}` bağımsız değişkeni eksik." / "... okunamadı: {reason}"
std::string missing_argument_error(std::string_view command, std::string_view key);
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason);

// An object of text to text (`expectedVersions`, `packageIds`).
json_read::ReadStatus read_string_map(const json_read::Node& node, std::map<std::string, std::string>& out);

class CommandArgs {
 public:
  // `args` must outlive the reader.
  CommandArgs(std::string_view command, const json_read::Node& args) : command_(command), args_(args) {}

  template <class T, class Read>
  Result<T> required(std::string_view key, Read read) const {
    const json_read::Node* node = json_read::find_member(args_, key);
    if (node == nullptr) return Error{missing_argument_error(command_, key)};
    T value{};
    if (json_read::ReadStatus read_value = read(*node, value); !read_value) {
      return Error{invalid_argument_error(command_, key, read_value.error().message)};
    }
    return value;
  }

  template <class T, class Read>
  Result<std::optional<T>> optional(std::string_view key, Read read) const {
    const json_read::Node* node = json_read::find_member(args_, key);
    std::optional<T> value;
    if (node == nullptr || node->kind == json_read::Node::Kind::null) return value;
    T read_value{};
    if (json_read::ReadStatus read_present = read(*node, read_value); !read_present) {
      return Error{invalid_argument_error(command_, key, read_present.error().message)};
    }
    value = std::move(read_value);
    return value;
  }

  std::string_view command() const { return command_; }

 private:
  std::string command_;
  const json_read::Node& args_;
};

}  // namespace vantora
