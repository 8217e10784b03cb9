#include "platform/error_text.hpp"

#include <windows.h>

#include "platform/windows/win_text.hpp"

namespace vantora {

std::string system_error_text(const std::error_code& error) {
  // Win32 codes are asked of the system in UTF-16; message() would give them in the ANSI code page.
  if (error.category() == std::system_category()) {
    std::string text = win::system_message(static_cast<DWORD>(error.value()));
    if (!text.empty()) return text;
  }
  // Every other narrow text the C++ library and the C runtime make is in the ANSI code page.
  return win::from_ansi(error.message());
}

}  // namespace vantora
