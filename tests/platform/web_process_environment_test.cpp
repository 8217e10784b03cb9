#include "platform/linux/web_process_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace vantora {
namespace {

constexpr const char* kKeep = "glibc.malloc.trim_threshold=536870912:glibc.malloc.mmap_threshold=33554432";

TEST(WebProcessEnvironment, AddsTheAllocatorSettingsAndKeepsWhatTheUserChose) {
  struct Case {
    std::optional<std::string> malloc;
    std::optional<std::string> tunables;
    std::string want_malloc;
    std::string want_tunables;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "1", kKeep},
      {std::nullopt, "", "1", kKeep},
      // Other settings stay, in front of ours.
      {std::nullopt, "glibc.malloc.arena_max=2", "1", std::string("glibc.malloc.arena_max=2:") + kKeep},
      // A threshold the user set is theirs; only the missing one is added.
      {std::nullopt, "glibc.malloc.trim_threshold=0", "1",
       "glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=33554432"},
      {std::nullopt, "glibc.malloc.mmap_threshold=4096:glibc.malloc.trim_threshold=1", "1",
       "glibc.malloc.mmap_threshold=4096:glibc.malloc.trim_threshold=1"},
      // A name that only begins like ours is another setting.
      {std::nullopt, "glibc.malloc.trim_threshold_x=1", "1", std::string("glibc.malloc.trim_threshold_x=1:") + kKeep},
      {"0", std::nullopt, "0", kKeep},
  };
  for (const Case& c : cases) {
    auto variables = web_process_variables(c.malloc, c.tunables);
    ASSERT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables[0].name, "Malloc");
    EXPECT_EQ(variables[0].value, c.want_malloc) << c.malloc.value_or("(unset)");
    EXPECT_EQ(variables[0].user_value, c.malloc);
    EXPECT_EQ(variables[1].name, "GLIBC_TUNABLES");
    EXPECT_EQ(variables[1].value, c.want_tunables) << c.tunables.value_or("(unset)");
    EXPECT_EQ(variables[1].user_value, c.tunables);
  }
}

// Set in this test program as the window sets it at start: the page's process would inherit the
// settings, while a program started through the process layer sees the user's own environment.
TEST(WebProcessEnvironment, IsSetHereButChildrenSeeTheUsersOwnValues) {
  ::setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=4", 1);
  ::unsetenv("Malloc");
  set_web_process_environment();
  EXPECT_EQ(environment_variable("Malloc"), "1");
  EXPECT_EQ(environment_variable("GLIBC_TUNABLES"), std::string("glibc.malloc.arena_max=4:") + kKeep);

  auto run = run_captured({"sh", {"-c", "printf '%s|%s|%s' \"${Malloc-unset}\" \"${GLIBC_TUNABLES-unset}\" \"$HOME\""}});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out, "unset|glibc.malloc.arena_max=4|" + environment_variable("HOME").value_or(""));

  // Set once: a second call leaves the values, and what children get, as they are.
  set_web_process_environment();
  EXPECT_EQ(environment_variable("GLIBC_TUNABLES"), std::string("glibc.malloc.arena_max=4:") + kKeep);
  char first[] = "Malloc=1";
  char second[] = "PATH=/bin";
  char third[] = "GLIBC_TUNABLES=x";
  char* entries[] = {first, second, third, nullptr};
  EXPECT_EQ(user_environment(entries), (std::vector<std::string>{"PATH=/bin", "GLIBC_TUNABLES=glibc.malloc.arena_max=4"}));
}

}  // namespace
}  // namespace vantora
