#pragma once
// Paths as text. SQLite, a child's command line and every text the program stores or shows take UTF-8;
// on Windows path::string() may convert through the ANSI code page, which cannot spell every file name
// (a user folder with Turkish letters under another code page), so a path becomes text only here.
#include <filesystem>
#include <string>

namespace vantora {

inline std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vantora
