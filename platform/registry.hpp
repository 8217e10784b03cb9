#pragma once
// String values of the system registry. Keys are full paths such as
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion".
//
// On Linux the simulated machine's registry is a JSON file named by the environment variable
// VANTORA_REGISTRY, or, when that is unset, the file the program names at start (one in its data folder):
// an object of key paths, each an object of value name -> value. A JSON string is a
// text value, an array of strings a multi-string value (read joined by line feeds), anything else a
// value of another type. No file, no key and no value all read as missing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantora {

inline constexpr std::string_view registry_env_var = "VANTORA_REGISTRY";

class Registry {
 public:
  virtual ~Registry() = default;
  // The text of a string value; no value when the key or the value is missing; an error when the value
  // has another type or the store cannot be read.
  virtual Result<std::optional<std::string>> read_string(std::string_view key, std::string_view name) const = 0;
  // Creates the key when needed and sets the value to a text.
  virtual Status write_string(std::string_view key, std::string_view name, std::string_view value) = 0;
};

// The machine's registry. On Linux it follows VANTORA_REGISTRY as it is at each call.
Registry& system_registry();

#ifndef _WIN32
// The registry file's name in the program's data folder.
inline constexpr std::string_view default_registry_file_name = "registry.json";
// The file the machine's registry lives in while VANTORA_REGISTRY names none. Set once at start.
void use_registry_file_by_default(std::filesystem::path file);
#endif

// A registry kept in one JSON file; writes replace the file atomically and keep everything else in it.
class FileRegistry final : public Registry {
 public:
  explicit FileRegistry(std::filesystem::path file) : file_(std::move(file)) {}
  Result<std::optional<std::string>> read_string(std::string_view key, std::string_view name) const override;
  Status write_string(std::string_view key, std::string_view name, std::string_view value) override;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace vantora
