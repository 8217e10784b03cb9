#pragma once
// Environment variables, read as they are at the moment of the call. (The application's own folders
// are resolved in platform/shell.hpp.)
#include <optional>
#include <string>
#include <string_view>

namespace vantora {

// The variable's value; no value when it is unset; an empty value is returned as empty text. On Linux
// the bytes are returned as they are: callers that need valid UTF-8 check it.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace vantora
