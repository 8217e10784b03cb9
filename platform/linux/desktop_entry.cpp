// The application identity on Linux: no AppUserModelId exists here, so the start-menu shortcut becomes a
// desktop entry in the XDG applications folder, named after the application id so that notifications
// carrying that id as their desktop entry find the program's name and icon.
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/error_text.hpp"
#include "platform/notifications.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

std::string io_error(const fs::path& file, const std::string& detail) { return file.string() + ": " + detail; }

// Escapes of the desktop entry "string" type.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One Exec argument: quoted when it holds a reserved character, with the characters that stay special
// inside quotes backslash-escaped, and `%` doubled so it is not read as a field code.
std::string quote_exec_argument(std::string_view argument) {
  static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  bool needs_quotes = argument.empty();
  for (char c : argument) needs_quotes = needs_quotes || reserved.find(c) != std::string_view::npos;
  std::string out;
  if (needs_quotes) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (needs_quotes) out += '"';
  return out;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

Status write_whole_file(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return Error{io_error(file, errno_text(errno))};
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Error{io_error(file, errno_text(errno))};
  return {};
}

class LinuxIdentityPlatform final : public IdentityPlatform {
 public:
  Status write_file(const fs::path& file, std::string_view bytes) override { return write_whole_file(file, bytes); }

  std::optional<fs::path> start_menu_root() override {
    if (auto data_home = environment_variable("XDG_DATA_HOME"); data_home && !data_home->empty() &&
                                                               fs::path(*data_home).is_absolute()) {
      return fs::path(*data_home);
    }
    if (auto home = environment_variable("HOME"); home && !home->empty() && fs::path(*home).is_absolute()) {
      return fs::path(*home) / ".local" / "share";
    }
    return std::nullopt;
  }

  fs::path shortcut_relative_path(std::string_view app_id, std::string_view) override {
    return fs::path("applications") / (std::string(app_id) + ".desktop");
  }

  Result<fs::path> current_executable() override {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return Error{io_error("/proc/self/exe", system_error_text(error))};
    return exe;
  }

  Status save_shortcut(const ShortcutSpec& shortcut) override {
    Result<std::string> text = desktop_entry_text(shortcut);
    if (!text.ok()) return Error{text.error()};
    std::error_code error;
    fs::create_directories(shortcut.file.parent_path(), error);
    if (error) return Error{io_error(shortcut.file.parent_path(), system_error_text(error))};
    // Written beside the old entry and renamed over it, so a menu never reads half an entry.
    fs::path temp = shortcut.file;
    temp += ".tmp-" + std::to_string(::getpid());
    if (Status written = write_whole_file(temp, *text); !written.ok()) {
      fs::remove(temp, error);
      return written;
    }
    fs::rename(temp, shortcut.file, error);
    if (error) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return Error{io_error(shortcut.file, system_error_text(error))};
    }
    return {};
  }
};

}  // namespace

Result<std::string> desktop_entry_text(const ShortcutSpec& shortcut) {
  const std::string target = shortcut.target.string();
  const std::string icon = shortcut.icon_png.string();
  if (has_line_break(target) || has_line_break(icon) || has_line_break(shortcut.name)) {
    return Error{io_error(shortcut.file, "a desktop entry cannot hold a line break")};
  }
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.5\n";
  text += "Name=" + escape_string_value(shortcut.name) + "\n";
  text += "Exec=" + escape_string_value(quote_exec_argument(target)) + "\n";
  text += "Icon=" + escape_string_value(icon) + "\n";
  text += "Terminal=false\n";
  text += "StartupWMClass=" + escape_string_value(shortcut.app_id) + "\n";
  return text;
}

std::unique_ptr<IdentityPlatform> make_identity_platform() { return std::make_unique<LinuxIdentityPlatform>(); }

}  // namespace vantora
