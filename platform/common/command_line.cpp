#include "platform/process.hpp"

namespace vantora {
namespace {

// The quoting that the C runtime's and CommandLineToArgvW's parsing undo exactly: backslashes count
// only in front of a quote (doubled, plus one to escape the quote) and at the end of a quoted argument.
void append_quoted(std::string& line, std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string windows_command_line(std::string_view program_path, const std::vector<std::string>& args) {
  // The program's own name is read up to the next quote without escapes; a path never holds a quote.
  std::string line = "\"";
  line += program_path;
  line += '"';
  for (const std::string& arg : args) {
    line += ' ';
    append_quoted(line, arg);
  }
  return line;
}

}  // namespace vantora
