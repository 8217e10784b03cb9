/*
 * Checks the application's built-in configuration, the rule that decides which shell commands a
 * window may call, and the table of embedded web files. The tests work on the real
 * embedded_assets(), and the round trip compares that table with the source folder on disk, so the
 * folder must be present when the tests run. Damaged data is built by hand, from altered copies of
 * a real entry or from an entry made up in the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "context/app_context.hpp"
#include "context/asset_table.hpp"

namespace vantora {
namespace {

// The whole policy is pinned as text, so a change to any directive has to be made here too. The
// last check makes sure the built configuration carries this same policy.
TEST(AppContext, SecurityPolicyText) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; connect-src 'self' ipc: vantora://localhost; img-src 'self' data:; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'; base-uri 'self'; form-action 'none'; "
            "frame-src 'none'");
  // No inline script or evaluation may ever be allowed.
  EXPECT_EQ(content_security_policy().find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(build_app_context(embedded_assets()).config.csp, content_security_policy());
}

// Pins values that are fixed at build time. The size assertions come before front() and [0], which
// must not be used on an empty list.
TEST(AppContext, FixedConfiguration) {
  AppContext context = build_app_context(embedded_assets());
  const AppConfig& config = context.config;
  EXPECT_EQ(config.app_display_name, "Vantora");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.kestro.desktop");
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowOptions& window = config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.address, "index.html");
  EXPECT_EQ(window.title, "Vantora \xE2\x80\x94 Geli\xC5\x9Ftirmeye haz\xC4\xB1r.");  // em dash, Turkish letters
  EXPECT_EQ(std::make_pair(window.width, window.height), std::make_pair(1440, 980));
  EXPECT_EQ(std::make_pair(window.min_width, window.min_height), std::make_pair(1024, 700));
  EXPECT_TRUE(window.center);
  EXPECT_EQ(window.background_color, "#edf1f6");
  EXPECT_EQ(config.updater.install_mode, "passive");
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  EXPECT_TRUE(config.updater.endpoints[0].ends_with("releases/latest/download/latest.json"));
  EXPECT_EQ(context.package.authors, "Kestro");
  EXPECT_EQ(context.package.package_name, "kestro");
  EXPECT_EQ(context.package.description, "Local developer environment setup manager");
}

// Key, window and origin must all match for a call to pass. The refused rows each break one thing:
// another window, a caller that is not local, a command that is not granted, different letter
// case, a trailing space, or an empty key.
TEST(AppContext, ShellCommandPermissions) {
  AppContext context = build_app_context(embedded_assets());
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:updater|check", "main", true, true},
      {"plugin:updater|download", "main", true, true},
      {"plugin:updater|install", "main", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:process|restart", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:updater|check", "other", true, false},
      {"plugin:updater|check", "main", false, false},
      {"plugin:process|exit", "main", true, false},
      {"plugin:notification|notify", "main", true, false},
      {"plugin:opener|open_url", "main", true, false},
      {"plugin:shell|open", "main", true, false},
      {"PLUGIN:updater|check", "main", true, false},
      {"plugin:updater|check ", "main", true, false},
      {"", "main", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + c.window);
    EXPECT_EQ(shell_command_allowed(context, c.key, c.window, c.local), c.allowed);
  }
  // The first table row allowed this very call, so the refusal shows that a denied command wins
  // over a granted one.
  context.denied_commands.push_back("plugin:updater|check");
  EXPECT_FALSE(shell_command_allowed(context, "plugin:updater|check", "main", true));
}

// Binary mode keeps line endings as they are, which the byte comparison needs. A file that cannot
// be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The walk proves that each file on disk is in the table with the same bytes. The equal counts
// then rule out table entries that have no file behind them.
TEST(AssetTable, EveryEmbeddedFileRoundTrips) {
  AssetTable assets = embedded_assets();
  std::filesystem::path source(embedded_assets_source_dir());
  std::size_t files_on_disk = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(source)) {
    if (!item.is_regular_file()) continue;
    ++files_on_disk;
    // generic_string() turns backslashes into slashes, so on Windows "js\app.js" becomes the key
    // "/js/app.js".
    std::string key = "/" + std::filesystem::relative(item.path(), source).generic_string();
    SCOPED_TRACE(key);
    auto bytes = assets.get(key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, read_file(item.path()));
  }
  EXPECT_EQ(assets.entries().size(), files_on_disk);
  // The order is ascending by path, compared as plain strings.
  EXPECT_TRUE(std::is_sorted(assets.entries().begin(), assets.entries().end(),
                             [](const AssetEntry& a, const AssetEntry& b) { return a.path < b.path; }));
  for (const auto& entry : assets.entries()) {
    EXPECT_TRUE(entry.path.starts_with("/")) << entry.path;
  }
}

// Keys are not normalized: a missing leading slash, other letter case, a trailing slash or ".."
// finds nothing, and "/" does not fall back to the index page. find() and get() must agree on each
// of these.
TEST(AssetTable, LookupIsByExactKey) {
  AssetTable assets = embedded_assets();
  const AssetEntry* index = assets.find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime_type, "text/html");
  for (const char* missing : {"index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/../index.html", "", "/"}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(assets.find(missing), nullptr);
    EXPECT_FALSE(assets.get(missing).has_value());
  }
  // These checks bind only the files that exist; a table without an .svg file passes as well.
  for (const auto& entry : assets.entries()) {
    if (entry.path.ends_with(".js")) EXPECT_EQ(entry.mime_type, "text/javascript") << entry.path;
    if (entry.path.ends_with(".css")) EXPECT_EQ(entry.mime_type, "text/css") << entry.path;
    if (entry.path.ends_with(".svg")) EXPECT_EQ(entry.mime_type, "image/svg+xml") << entry.path;
  }
}

TEST(AssetTable, BrokenStreamsAreRefused) {
  AssetTable assets = embedded_assets();
  const AssetEntry* index = assets.find("/index.html");
  ASSERT_NE(index, nullptr);
  // The intact stream has to decompress first, or the refusals below would prove nothing.
  ASSERT_TRUE(brotli_decompress(index->compressed, index->raw_size).ok());
  // Shorter or longer than recorded, truncated, or garbage: never a silently wrong file.
  EXPECT_FALSE(brotli_decompress(index->compressed, index->raw_size - 1).ok());
  // A recorded size that is one byte off in either direction must fail, so raw_size is an exact
  // length and not just an upper bound.
  EXPECT_FALSE(brotli_decompress(index->compressed, index->raw_size + 1).ok());
  EXPECT_FALSE(brotli_decompress(index->compressed.substr(0, index->compressed.size() / 2), index->raw_size).ok());
  EXPECT_FALSE(brotli_decompress("\xff\xff\xff\xff not brotli", 10).ok());

  // The explicit length makes the compressed data exactly three bytes, which are no valid stream,
  // while the entry claims 5 raw bytes. find() still returns the entry because it does not
  // decompress; get() does, and gives no value.
  const AssetEntry broken[] = {{"/a.txt", "text/plain", std::string_view("\xff\xff\xff", 3), 5}};
  AssetTable table(broken);
  EXPECT_NE(table.find("/a.txt"), nullptr);
  EXPECT_FALSE(table.get("/a.txt").has_value());
}

}  // namespace
}  // namespace vantora
