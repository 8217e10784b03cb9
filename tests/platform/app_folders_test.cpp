/*
 * Resolves the application's folders under different mixes of XDG_DATA_HOME, XDG_CACHE_HOME and
 * HOME and compares both paths, or expects an error. The environment belongs to the whole process,
 * so each row sets or clears all three variables before resolving; otherwise values from the row
 * before would leak in.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/shell.hpp"

namespace vantora {
namespace {

// No value removes the variable, while "" sets it to an empty string. The resolver must treat both
// as unset: the empty cache value ends in /home/u/.cache.
void set_or_clear(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

struct FolderCase {
  const char* label;
  std::optional<std::string> data_home;
  std::optional<std::string> cache_home;
  std::optional<std::string> home;
  std::string want_data;   // empty: an error is expected
  std::string want_cache;
};

TEST(AppFolders, FollowTheBaseDirectoryRules) {
  const FolderCase cases[] = {
      {"both set", "/x/data", "/x/cache", "/home/u", "/x/data/com.kestro.desktop", "/x/cache/com.kestro.desktop"},
      {"unset falls back to home", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/com.kestro.desktop",
       "/home/u/.cache/com.kestro.desktop"},
      {"relative values are ignored", "rel/data", "", "/home/u", "/home/u/.local/share/com.kestro.desktop",
       "/home/u/.cache/com.kestro.desktop"},
      {"no home and no xdg", std::nullopt, std::nullopt, std::nullopt, "", ""},
      {"no home but xdg set", "/x/data", "/x/cache", std::nullopt, "/x/data/com.kestro.desktop",
       "/x/cache/com.kestro.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    set_or_clear("XDG_DATA_HOME", c.data_home);
    set_or_clear("XDG_CACHE_HOME", c.cache_home);
    set_or_clear("HOME", c.home);
    auto folders = resolve_app_folders("com.kestro.desktop");
    // want_cache is not looked at in this case, and the message must name HOME, the variable the
    // user can set.
    if (c.want_data.empty()) {
      ASSERT_FALSE(folders.ok());
      EXPECT_NE(folders.error().find("HOME"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(folders.ok()) << folders.error();
    EXPECT_EQ(folders->data, c.want_data);
    EXPECT_EQ(folders->cache, c.want_cache);
  }
}

}  // namespace
}  // namespace vantora
