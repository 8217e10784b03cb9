/*
 * Cuts, compares and decodes raw bytes without assuming that they are well-formed UTF-8. Decoding,
 * validation, whitespace splitting and trimming all rest on utf8_sequence_length, whose sign tells
 * whether the bytes at an index form a character. Its magnitude is at least 1, so the loops built
 * on it move forward on damaged input too. Line splitting and the case helpers look at single
 * ASCII bytes and pass the others through unchanged. Nothing is kept between calls.
 */
#include "core/text.hpp"

#include <chrono>
#include <cstdio>

namespace vantora {

namespace {

// Three bytes long, so decoded text can outgrow its input: one stray byte turns into three.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence that starts at `i`, or the length of the maximal prefix of a
// well-formed sequence (at least 1) as a negative number when the bytes there are ill-formed.
int utf8_sequence_length(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;

  int needed = 0;
  // Bounds for the second byte only. Some lead bytes narrow them below, and the loop restores the
  // full continuation range once that byte is accepted.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return -1;  // continuation byte, C0/C1 or F5..FF
  }

  // Bytes accepted so far, lead included. E2 82 41 stops at 41 with -2, so the decoder writes one
  // replacement for two bytes and resumes at 41, which survives as a letter.
  int taken = 1;
  for (int k = 0; k < needed; ++k) {
    const std::size_t at = i + 1 + static_cast<std::size_t>(k);
    if (at >= bytes.size()) return -taken;
    const unsigned char b = byte(at);
    if (b < low || b > high) return -taken;
    low = 0x80;
    high = 0xBF;
    ++taken;
  }
  return taken;
}

// Decodes the code point of a well-formed sequence of `length` bytes at `i`.
char32_t code_point_at(std::string_view bytes, std::size_t i, int length) {
  // Going through unsigned char keeps bytes from 80 up from becoming huge values where char is
  // signed. E2 80 83 gives (2 << 12) | (0 << 6) | 3, which is U+2003, a space.
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[k])); };
  switch (length) {
    case 1: return byte(i);
    case 2: return ((byte(i) & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    case 3: return ((byte(i) & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    default:
      return ((byte(i) & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
             (byte(i + 3) & 0x3F);
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Byte length of the white-space code point at `i`, or 0 when the text there is not white space.
std::size_t white_space_length(std::string_view text, std::size_t i) {
  // `i` must lie inside the text, because the lead byte is read without a bounds check.
  const int length = utf8_sequence_length(text, i);
  if (length <= 0) return 0;
  return is_white_space(code_point_at(text, i, length)) ? static_cast<std::size_t>(length) : 0;
}

// Byte length of whatever character sits at `i`; ill-formed bytes count one by one.
std::size_t character_length(std::string_view text, std::size_t i) {
  // One byte is enough for a broken prefix: the continuation bytes behind it are ill-formed as
  // leads too, so they stay in the same token.
  const int length = utf8_sequence_length(text, i);
  return length > 0 ? static_cast<std::size_t>(length) : 1;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int length = utf8_sequence_length(bytes, i);
    if (length > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out.append(replacement_character);
      i += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int length = utf8_sequence_length(bytes, i);
    if (length <= 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    // The `end > start` test keeps an empty line from reading the byte before its own start.
    // "a\r\n\nb" gives "a", "" and "b".
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  // The tokens are views into `text`, so its storage must outlive them.
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  std::size_t token_start = std::string_view::npos;
  while (i < text.size()) {
    const std::size_t space = white_space_length(text, i);
    if (space > 0) {
      if (token_start != std::string_view::npos) {
        tokens.push_back(text.substr(token_start, i - token_start));
        token_start = std::string_view::npos;
      }
      i += space;
    } else {
      if (token_start == std::string_view::npos) token_start = i;
      i += character_length(text, i);
    }
  }
  if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start));
  return tokens;
}

std::string_view trim_whitespace(std::string_view text) {
  // Scans forward over the whole text, since a character is measured from its lead byte. `end`
  // moves past each character that is not a space, so inner spaces stay: " a b " finishes with
  // begin 1 and end 4, giving "a b".
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last byte that is not white space
  std::size_t i = 0;
  bool seen_content = false;
  while (i < text.size()) {
    const std::size_t space = white_space_length(text, i);
    if (space > 0) {
      i += space;
    } else {
      if (!seen_content) begin = i;
      seen_content = true;
      i += character_length(text, i);
      end = i;
    }
  }
  if (!seen_content) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  // ASCII folding keeps the length, so unequal sizes settle the answer. Bytes outside A to Z must
  // match exactly.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string format_exit_code_hex(std::uint32_t code) {
  // Prefix, eight digits and terminator take 11 bytes, so every 32-bit code fits.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(code));
  return buffer;
}

std::uint64_t now_millis() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock set before 1970 yields 0 instead of a negative count wrapped to a huge one.
  return millis > 0 ? static_cast<std::uint64_t>(millis) : 0;
}

}  // namespace vantora
