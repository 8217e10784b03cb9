#include "platform/linux/update_url.hpp"

#include <gtest/gtest.h>

namespace vantora {
namespace {

TEST(UpdateUrl, HttpsAnywherePlainHttpOnlyOnLoopbackNeverUserInformation) {
  struct Url {
    const char* url;
    bool allowed;
  };
  const Url cases[] = {
      {"https://example.com/latest.json", true},
      {"https://example.com:8443/releases/latest/download/latest.json", true},
      {"HTTPS://Example.COM/latest.json", true},
      {"http://127.0.0.1:8080/l.json", true},
      {"http://localhost/l.json", true},
      {"http://LOCALHOST:9/l.json", true},
      {"http://[::1]:8080/l.json", true},
      {"http://example.com/latest.json", false},
      {"http://127.0.0.1.evil.com/", false},
      {"http://localhost.evil.example/", false},
      // The part before "@" is user information; the host is what follows it.
      {"http://localhost:x@evil.example/latest.json", false},
      {"http://127.0.0.1:80@evil.example/", false},
      {"http://localhost@evil.example/", false},
      {"https://user@example.com/latest.json", false},
      {"https://user:secret@example.com/latest.json", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/x", false},
      {"https://", false},
      {"", false},
      {"localhost/latest.json", false},
  };
  for (const Url& u : cases) {
    SCOPED_TRACE(u.url);
    auto parsed = parse_update_url(u.url);
    EXPECT_EQ(parsed.ok(), u.allowed) << (parsed.ok() ? "" : parsed.error());
  }
}

}  // namespace
}  // namespace vantora
