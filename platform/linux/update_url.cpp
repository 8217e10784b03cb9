/*
 * Turns address text into a libcurl URL handle, or an error when the update rules refuse it. The
 * text is parsed once; the later checks read their parts back from that handle, and the same
 * handle is returned to the caller, who owns it.
 */
#include "platform/linux/update_url.hpp"

#include <array>
#include <cctype>

namespace vantora {
namespace {

// One part of a parsed address; empty when it is absent.
std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

bool has_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  const bool present = curl_url_get(url, part, &text, 0) == CURLUE_OK && text != nullptr;
  // Releases libcurl's copy; freeing null does nothing, so the absent case needs no branch.
  curl_free(text);
  return present;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Result<ParsedUpdateUrl> parse_update_url(std::string_view text) {
  const std::string refused = "Güvenli olmayan güncelleme adresi reddedildi: " + std::string(text);
  ParsedUpdateUrl url(curl_url());
  if (!url) return Error{"Güncelleme adresi okunamadı."};
  // libcurl takes a C string and would stop at the null character, checking less than the caller
  // passed.
  if (text.find('\0') != std::string_view::npos) return Error{refused};
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return Error{refused};
  // A user name or password in the address is how "http://localhost:x@elsewhere/" hides its real host.
  if (has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD) ||
      has_part(url.get(), CURLUPART_OPTIONS)) {
    return Error{refused};
  }
  const std::string scheme = lower(url_part(url.get(), CURLUPART_SCHEME));
  const std::string host = lower(url_part(url.get(), CURLUPART_HOST));
  if (host.empty()) return Error{refused};
  if (scheme == "https") return url;
  static constexpr std::array<std::string_view, 3> loopback = {"localhost", "127.0.0.1", "[::1]"};
  if (scheme == "http") {
    for (std::string_view allowed : loopback) {
      if (host == allowed) return url;
    }
  }
  return Error{refused};
}

}  // namespace vantora
