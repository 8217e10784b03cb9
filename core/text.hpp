#pragma once
// Text helpers shared by the core: decoding of child output, line and token splitting, small formats.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantora {

// Lossy UTF-8 decoding: each maximal invalid subsequence becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Splits at LF; one CR right before an LF is dropped. A final line without LF is kept; no empty last line
// is produced for text that ends in LF.
std::vector<std::string> split_lines(std::string_view text);

// Splits at runs of Unicode white space (every code point with the White_Space property).
std::vector<std::string_view> split_whitespace(std::string_view text);
std::string_view trim_whitespace(std::string_view text);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
std::string to_ascii_lower(std::string_view text);

// "0x%08X" of a 32-bit code (a negative signed code is shown as its unsigned bit pattern).
std::string format_exit_code_hex(std::uint32_t code);

// Milliseconds since 1970 from the system's precise clock.
std::uint64_t now_millis();

}  // namespace vantora
