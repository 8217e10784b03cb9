// The main window's close rule against a fake shell: hide, refuse and ask, or let it close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/window_rules.hpp"
#include "tests/support/host_app_fixture.hpp"

namespace vantora {
namespace {

using test_support::HostAppFixture;
using Events = std::vector<std::pair<std::string, std::string>>;

// closes is the value the rule returns: true lets the window close, false keeps it. The other
// expectations are the side effects that go with it.
struct CloseCase {
  std::string name;
  bool managed;
  bool keep_running;
  bool active;
  bool closes;
  std::vector<std::string> window_calls;
  Events events;
};

// keepRunning is decided first: with both flags set, the window hides and no event is sent. The
// running operation matters only when keepRunning is off.
TEST(WindowCloseRule, DecidesByKeepRunningThenByTheRunningOperation) {
  const Events ask = {{"close-requested", "null"}};
  const std::vector<CloseCase> cases = {
      {"before set-up the close goes on", false, false, false, true, {}, {}},
      {"keepRunning hides the window", true, true, false, false, {"hide"}, {}},
      {"keepRunning hides even during an operation, without asking", true, true, true, false, {"hide"}, {}},
      {"an operation refuses the close and asks the page", true, false, true, false, {}, ask},
      {"idle without keepRunning closes", true, false, false, true, {}, {}},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostAppFixture f(c.managed);
    // The row before set-up skips the setters, so its two flags have no effect.
    if (c.managed) {
      f.set_keep_running(c.keep_running);
      f.set_active(c.active);
    }
    EXPECT_EQ(on_window_close_request(f.app), c.closes);
    EXPECT_EQ(f.shell.window_calls(), c.window_calls);
    EXPECT_EQ(f.shell.events(), c.events);
    // The rule leaves ending the program to others, even when it lets the window close.
    EXPECT_TRUE(f.shell.exit_codes().empty());
  }
}

// A refusal is not remembered: two attempts give two events, so the page is asked again after
// ignoring the first.
TEST(WindowCloseRule, EveryRefusedAttemptDuringAnOperationAsksAgain) {
  HostAppFixture f;
  f.set_keep_running(false);
  f.set_active(true);
  EXPECT_FALSE(on_window_close_request(f.app));
  EXPECT_FALSE(on_window_close_request(f.app));
  EXPECT_EQ(f.shell.events().size(), 2u);
}

TEST(ShowMainWindow, ShowsRestoresAndFocusesInThatOrder) {
  HostAppFixture f;
  show_main_window(f.app);
  EXPECT_EQ(f.shell.window_calls(), (std::vector<std::string>{"show", "unminimize", "focus"}));
}

}  // namespace
}  // namespace vantora
