/*
 * Turns package data into the text a caller reads, and orders version strings. render_table first
 * picks the columns to keep, then fixes their widths, then lays out each line with fit and pad;
 * console_text joins the finished lines with line ends. export_json builds its document by hand
 * and passes the package and version values through escape_json_ascii. Widths are counted in code
 * points by display_width, so cutting and padding agree. None of the functions keeps state between
 * calls.
 */
#include "sim_output.hpp"

#include <algorithm>
#include <cctype>

namespace vantora::sim {

// Declared here because compare_versions calls it above its definition; it has to stay outside the
// unnamed namespace, or this would declare a different function.
int compare_plain_versions(std::string_view a, std::string_view b);

namespace {

constexpr std::size_t kLegacyConsoleWidth = 120;
constexpr std::size_t kLegacySizingRows = 50;  // old releases fixed the widths after this many rows
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first `count` code points of `text`.
std::string take_code_points(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < text.size()) {
    if (!is_continuation(static_cast<unsigned char>(text[i]))) {
      // Stops at the first byte of the next code point, so the trailing bytes of the last one kept
      // are still copied and no character is cut in half.
      if (seen == count) break;
      ++seen;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

std::string fit(const std::string& value, std::size_t width) {
  if (display_width(value) <= width) return value;
  // Without this, width - 1 would wrap round to a huge count and nothing would be cut.
  if (width == 0) return {};
  // One column is kept for the ellipsis: abcdef at width 4 becomes abc and the ellipsis.
  return take_code_points(value, width - 1) + std::string(kEllipsis);
}

std::string pad(const std::string& value, std::size_t width) {
  const std::size_t w = display_width(value);
  return w >= width ? value : value + std::string(width - w, ' ');
}

std::string escape_json_ascii(std::string_view text) {
  // Export is ASCII with \u escapes for everything else, as WinGet's writer does.
  std::string out;
  static const char* hex = "0123456789abcdef";
  auto add_unit = [&](unsigned unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      add_unit(c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      unsigned cp = 0;
      int extra = 0;
      if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
      else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
      else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
      else { add_unit(0xFFFD); ++i; continue; }
      // The sequence runs past the end of the text: one replacement character stands for what is
      // left, and the loop ends.
      if (i + extra >= text.size()) { add_unit(0xFFFD); break; }
      for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      i += extra + 1;
      if (cp >= 0x10000) {
        // Code points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
        // 0x3D give d83d and whose lower ten bits 0x200 give de00.
        cp -= 0x10000;
        add_unit(0xD800 + (cp >> 10));
        add_unit(0xDC00 + (cp & 0x3FF));
      } else {
        add_unit(cp);
      }
    }
  }
  return out;
}

std::string_view strip_bound(std::string_view v) {
  if (v.size() >= 2 && (v[0] == '<' || v[0] == '>') && v[1] == ' ') v.remove_prefix(2);
  return v;
}

}  // namespace

std::size_t display_width(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += is_continuation(c) ? 0 : 1;
  return n;
}

std::vector<std::string> render_table(const Table& table, bool legacy_truncate) {
  // With no rows no column is kept, and the result is an empty header line and an empty rule.
  std::vector<std::size_t> kept;
  for (std::size_t col = 0; col < table.headers.size(); ++col) {
    const bool has_value = std::any_of(table.rows.begin(), table.rows.end(), [&](const auto& row) {
      return col < row.size() && !row[col].empty();
    });
    if (has_value) kept.push_back(col);
  }
  auto cell = [&](const std::vector<std::string>& row, std::size_t col) -> std::string {
    return col < row.size() ? row[col] : std::string();
  };

  std::vector<std::size_t> widths;
  for (std::size_t col : kept) {
    std::size_t w = display_width(table.headers[col]);
    // Rows after the fiftieth don't widen a column in legacy mode, so a longer value there is cut
    // by fit below.
    const std::size_t sizing_rows =
        legacy_truncate ? std::min(table.rows.size(), kLegacySizingRows) : table.rows.size();
    for (std::size_t r = 0; r < sizing_rows; ++r) w = std::max(w, display_width(cell(table.rows[r], col)));
    widths.push_back(w);
  }
  auto total_width = [&] {
    // One space goes between neighbouring columns, so three columns add 2.
    std::size_t total = widths.empty() ? 0 : widths.size() - 1;
    for (std::size_t w : widths) total += w;
    return total;
  };
  // A table as wide as the console would wrap, so old releases kept it one column narrower.
  if (legacy_truncate && total_width() >= kLegacyConsoleWidth) {
    // Takes one column at a time off the widest: widths 60, 40 and 30 make 132 with the gaps, so
    // 13 turns bring 60 down to 47 and the total to 119.
    while (total_width() > kLegacyConsoleWidth - 1) {
      auto widest = std::max_element(widths.begin(), widths.end());  // first of equals
      if (*widest <= 1) break;
      --*widest;
    }
  }

  auto line = [&](auto value_of) {
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      std::string value = value_of(kept[i]);
      if (legacy_truncate) value = fit(value, widths[i]);
      if (i + 1 < kept.size()) {
        out += pad(value, widths[i]);
        out += ' ';
      } else {
        // The last column isn't padded, so it adds no trailing blanks to the line.
        out += value;
      }
    }
    return out;
  };

  std::vector<std::string> lines;
  lines.push_back(line([&](std::size_t col) { return table.headers[col]; }));
  lines.push_back(std::string(total_width(), '-'));
  for (const auto& row : table.rows) lines.push_back(line([&](std::size_t col) { return cell(row, col); }));
  return lines;
}

std::string console_text(const std::vector<std::string>& lines, bool spinner) {
  std::string out;
  if (spinner) {
    out += "\r   -\r   \\\r   |\r   /\r";
    // Blanks as wide as the console overwrite the spinner, and the carriage return after them puts
    // the first line back at the left edge.
    out += std::string(kLegacyConsoleWidth, ' ');
    out += "\r";
  }
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::string export_json(const std::vector<InstalledPackage>& packages, const std::string& winget_version,
                        const std::string& creation_date) {
  std::string v = winget_version;
  if (!v.empty() && v[0] == 'v') v.erase(0, 1);
  std::string out;
  out += "{\n";
  out += "\t\"$schema\" : \"https://aka.ms/winget-packages.schema.2.0.json\",\n";
  out += "\t\"CreationDate\" : \"" + escape_json_ascii(creation_date) + "\",\n";
  out += "\t\"Sources\" : \n\t[\n\t\t{\n\t\t\t\"Packages\" : \n\t\t\t[\n";
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const auto& p = packages[i];
    out += "\t\t\t\t{\n";
    out += "\t\t\t\t\t\"PackageIdentifier\" : \"" + escape_json_ascii(p.id) + "\"";
    if (!p.version.empty()) out += ",\n\t\t\t\t\t\"Version\" : \"" + escape_json_ascii(p.version) + "\"";
    out += "\n\t\t\t\t}";
    out += i + 1 < packages.size() ? ",\n" : "\n";
  }
  out += "\t\t\t],\n";
  out += "\t\t\t\"SourceDetails\" : \n\t\t\t{\n";
  out += "\t\t\t\t\"Argument\" : \"https://cdn.winget.microsoft.com/cache\",\n";
  out += "\t\t\t\t\"Identifier\" : \"Microsoft.Winget.Source_8wekyb3d8bbwe\",\n";
  out += "\t\t\t\t\"Name\" : \"winget\",\n";
  out += "\t\t\t\t\"Type\" : \"Microsoft.PreIndexed.Package\"\n";
  out += "\t\t\t}\n\t\t}\n\t],\n";
  out += "\t\"WinGetVersion\" : \"" + escape_json_ascii(v) + "\"\n";
  out += "}\n";
  return out;
}

int compare_versions(std::string_view a, std::string_view b) {
  // "< 175.1" is below 175.1 and "> 1.2" above 1.2: the bound decides a tie.
  auto bound_of = [](std::string_view v) { return strip_bound(v).size() == v.size() ? 0 : (v[0] == '<' ? -1 : 1); };
  // For "< 175.1" against "175.1" this is -1 - 0 = -1, and as the plain versions are equal, it
  // decides the result.
  const int bound = bound_of(a) - bound_of(b);
  const int plain = compare_plain_versions(strip_bound(a), strip_bound(b));
  return plain != 0 ? plain : (bound < 0 ? -1 : bound > 0 ? 1 : 0);
}

int compare_plain_versions(std::string_view a, std::string_view b) {
  auto next_part = [](std::string_view& v) {
    const auto dot = v.find('.');
    std::string_view part = v.substr(0, dot);
    // A used-up version yields empty parts, which split reads as 0, so 1.2 equals 1.2.0.
    v = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
    return part;
  };
  while (!a.empty() || !b.empty()) {
    std::string_view pa = next_part(a);
    std::string_view pb = next_part(b);
    auto split = [](std::string_view p) {
      std::size_t i = 0;
      unsigned long long n = 0;
      while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i]))) n = n * 10 + (p[i++] - '0');
      return std::pair{n, p.substr(i)};
    };
    auto [na, ra] = split(pa);
    auto [nb, rb] = split(pb);
    // Parts are compared as numbers, not text: 1.10 is above 1.9 because 10 is above 9.
    if (na != nb) return na < nb ? -1 : 1;
    // A suffix marks a pre-release: "1.0-beta" sorts before "1.0".
    if (ra != rb) {
      if (ra.empty()) return 1;
      if (rb.empty()) return -1;
      // Two suffixes are compared as text, so -rc10 sorts below -rc9.
      return ra < rb ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace vantora::sim
