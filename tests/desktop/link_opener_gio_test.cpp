// The desktop link opener hands the address to the user's default browser as one argument, through the
// desktop's own handler lookup; here the "browser" is a script that writes down what it was given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/catalog.hpp"
#include "host/link_opener.hpp"
#include "platform/link_opener.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

class FakeBrowser {
 public:
  FakeBrowser() {
    root_ = fs::path(::testing::TempDir()) / ("vantora-links-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "config");
    record_ = root_ / "opened.txt";
    const fs::path script = root_ / "browser.sh";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << record_.string()
                          << ".tmp'\nmv '" << record_.string() << ".tmp' '" << record_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(root_ / "data" / "applications" / "vantora-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(root_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=vantora-test-browser.desktop\n";
    // Set before the first handler lookup of this process; only this folder is searched.
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
  }
  ~FakeBrowser() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // What the browser was started with, once it has run (a readiness wait, bounded for a broken run).
  std::string opened() {
    for (int tries = 0; tries < 1500 && !fs::exists(record_); ++tries) g_usleep(20'000);
    std::ifstream in(record_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path root_;
  fs::path record_;
};

TEST(DesktopLinkOpener, TheDefaultBrowserGetsTheCatalogAddressAsOneArgument) {
  FakeBrowser browser;
  auto opener = make_desktop_link_opener();
  Result<std::vector<Tool>> tools = load_catalog();
  ASSERT_TRUE(tools.ok()) << tools.error();
  Status opened = open_catalog_link(*opener, std::string("git"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(browser.opened(), "[" + find_tool(tools.value(), "git")->licenseUrl + "]");
}

TEST(DesktopLinkOpener, AnAddressNoProgramHandlesFailsWithTheSystemText) {
  FakeBrowser browser;
  auto opener = make_desktop_link_opener();
  Status opened = opener->open("vantora-unhandled://x");
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace vantora
