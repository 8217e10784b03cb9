#pragma once
// The system's own description of an error, as UTF-8. On Windows the C++ library and the C runtime give
// these texts in the ANSI code page (1254 for Turkish), which is not UTF-8: a message, a log line or a
// JSON reply that carried one would show broken letters or fail to serialise. Every system error text
// that leaves for the user goes through here.
#include <string>
#include <system_error>

namespace vantora {

// The description alone, without the code; never empty.
std::string system_error_text(const std::error_code& error);

// An errno value, as the C library describes it.
inline std::string errno_text(int error) { return system_error_text(std::error_code(error, std::generic_category())); }

}  // namespace vantora
