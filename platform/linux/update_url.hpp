#pragma once
// Where the self-updater may fetch from, decided on the address as libcurl itself parses it: https to any
// host, plain http only to the loopback interface, never an address with user information. The parsed
// address is what the transfer then uses, so the check and the connection cannot read it differently.
#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantora {

struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ParsedUpdateUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// The address parsed, or why it is refused.
Result<ParsedUpdateUrl> parse_update_url(std::string_view url);

}  // namespace vantora
