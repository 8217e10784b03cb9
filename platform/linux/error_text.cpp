#include "platform/error_text.hpp"

namespace vantora {

// The C library's texts follow the locale's character set, which is UTF-8 for the locales the program
// runs under.
std::string system_error_text(const std::error_code& error) { return error.message(); }

}  // namespace vantora
