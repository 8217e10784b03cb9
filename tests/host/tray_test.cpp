// The tray's menu and icon rules against a fake shell, and the set-up step that builds the tray,
// registers the notification identity and starts the scheduler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/notifications.hpp"
#include "host/tray.hpp"
#include "tests/support/host_app_fixture.hpp"

namespace vantora {
namespace {

using test_support::HostAppFixture;
using Events = std::vector<std::pair<std::string, std::string>>;
// The fake shell records window calls in the order they are made, and the tests compare the whole
// list, so an extra, missing or reordered call fails them.
const std::vector<std::string> show_calls = {"show", "unminimize", "focus"};

// The ids are the strings on_tray_menu_event tells the items apart by, so a changed id here must
// change there too.
TEST(TrayMenu, ItemsTextsAndOrder) {
  const std::vector<TrayMenuEntry>& entries = tray_menu_entries();
  // An ASSERT, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].id, "open");
  EXPECT_EQ(entries[0].text, "Vantora\u2019i aç");
  EXPECT_EQ(entries[1].id, "check");
  EXPECT_EQ(entries[1].text, "Güncellemeleri denetle");
  EXPECT_EQ(entries[2].id, "");  // separator
  EXPECT_EQ(entries[3].id, "quit");
  EXPECT_EQ(entries[3].text, "Çıkış");
}

// A row states the whole effect of choosing an item: an empty list means that nothing of that kind
// may happen, not that it goes unchecked.
struct MenuCase {
  std::string item;
  bool active;
  std::vector<std::string> window_calls;
  Events events;
  std::vector<int> exits;
  bool check_requested;
};

// Quitting depends on the running operation. When idle, "quit" exits with code 0 and leaves the
// window alone; while one runs, it brings the window up, sends close-requested once and does not
// exit. Ids match by exact case, so "Quit" does nothing, and neither does the separator's empty
// id.
TEST(TrayMenu, EachItemDoesItsOneThing) {
  // The payload is the text "null", not an empty string.
  const Events ask = {{"close-requested", "null"}};
  const std::vector<MenuCase> cases = {
      {"open", false, show_calls, {}, {}, false},
      {"check", false, {}, {}, {}, true},
      {"check", true, {}, {}, {}, true},  // the scheduler holds it until the operation ends
      {"quit", false, {}, {}, {0}, false},
      {"quit", true, show_calls, ask, {}, false},
      {"Quit", false, {}, {}, {}, false},
      {"", false, {}, {}, {}, false},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.item + (c.active ? " while an operation runs" : ""));
    // A new fixture per row, so that calls recorded for one item cannot count for the next.
    HostAppFixture f;
    f.set_active(c.active);
    on_tray_menu_event(f.app, c.item);
    EXPECT_EQ(f.shell.window_calls(), c.window_calls);
    EXPECT_EQ(f.shell.events(), c.events);
    EXPECT_EQ(f.shell.exit_codes(), c.exits);
    EXPECT_EQ(f.check_requested(), c.check_requested);
  }
}

// Kind, button and state must all match. If the press counted too, one click would show the window
// twice; the double_click row has the right button and state and is still refused for its kind.
TEST(TrayIcon, OnlyTheReleaseOfALeftClickShowsTheWindow) {
  struct Case {
    TrayEventKind kind;
    TrayButton button;
    TrayButtonState state;
    bool shows;
  };
  const std::vector<Case> cases = {
      {TrayEventKind::click, TrayButton::left, TrayButtonState::up, true},
      {TrayEventKind::click, TrayButton::left, TrayButtonState::down, false},
      {TrayEventKind::click, TrayButton::right, TrayButtonState::up, false},
      {TrayEventKind::click, TrayButton::middle, TrayButtonState::up, false},
      {TrayEventKind::double_click, TrayButton::left, TrayButtonState::up, false},
      {TrayEventKind::enter, TrayButton::none, TrayButtonState::up, false},
      {TrayEventKind::move, TrayButton::none, TrayButtonState::up, false},
      {TrayEventKind::leave, TrayButton::none, TrayButtonState::up, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The rows have no names, so the trace gives their index from 0: "case 4" is the double click.
    SCOPED_TRACE("case " + std::to_string(i));
    HostAppFixture f;
    on_tray_icon_event(f.app, TrayIconEvent{cases[i].kind, cases[i].button, cases[i].state});
    EXPECT_EQ(f.shell.window_calls(), cases[i].shows ? show_calls : std::vector<std::string>{});
  }
}

// Stands in for the system tray and keeps a copy of the spec, through which a test can call the
// handlers as the tray would.
class FakeTray final : public TrayFacility {
 public:
  Status create(const TraySpec& spec) override {
    // Stored before the failure check, so the spec can be inspected even when create reports an
    // error.
    created = spec;
    if (fail) return Error{*fail};
    return {};
  }
  std::optional<TraySpec> created;
  std::optional<std::string> fail;
};

// Registration fails at the first file write (when told to), so the step's outcome is easy to steer.
class FakeIdentity final : public IdentityPlatform {
 public:
  Status write_file(const std::filesystem::path&, std::string_view) override {
    if (fail) return Error{*fail};
    return {};
  }
  // This and the answers below succeed with fixed values, which leaves write_file as the only step
  // that can fail.
  std::optional<std::filesystem::path> start_menu_root() override { return std::filesystem::path("/menu"); }
  std::filesystem::path shortcut_relative_path(std::string_view, std::string_view) override { return "entry"; }
  Result<std::filesystem::path> current_executable() override { return std::filesystem::path("/bin/vantora"); }
  Status save_shortcut(const ShortcutSpec&) override { return {}; }
  std::optional<std::string> fail;
};

class NullRegistry final : public Registry {
 public:
  Result<std::optional<std::string>> read_string(std::string_view, std::string_view) const override {
    // A successful read that found no value, which is different from a failed read.
    return std::optional<std::string>();
  }
  Status write_string(std::string_view, std::string_view, std::string_view) override { return {}; }
};

class SilentToasts final : public ToastFacility {
 public:
  // Accepts the toast and drops its activation, so no click ever comes back from it.
  ToastStatus show(const ToastContent&, ToastActivation) override { return {}; }
};

// The tray, folder and identity errors are put in; setup_error, scheduler_started and
// notification_error are what must come out. An empty optional means that the step succeeds, or
// that no error is expected.
struct SetupCase {
  std::string name;
  std::optional<std::string> tray_error;
  std::optional<std::string> folder_error;
  std::optional<std::string> identity_error;
  std::optional<std::string> setup_error;
  bool scheduler_started;
  std::optional<std::string> notification_error;
};

// In the identity row write_file fails with "disk dolu", yet setup_tray succeeds, the scheduler
// starts once and the text turns up as notificationError. A tray or folder error is instead
// returned as the result, and the scheduler stays off.
TEST(TraySetup, TrayAndFolderFailuresEndStartUpWhileAnIdentityFailureIsOnlyRecorded) {
  const std::vector<SetupCase> cases = {
      {"all well", {}, {}, {}, {}, true, {}},
      {"tray cannot be built", "tepsi yok", {}, {}, "tepsi yok", false, {}},
      {"no local-data folder", {}, "klasör yok", {}, "klasör yok", false, {}},
      {"identity cannot be registered", {}, {}, "disk dolu", {}, true, "disk dolu"},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostAppFixture f;
    // The setup holds plain pointers to these fakes, so they have to outlive it, and toasts is
    // still needed for the show_toast call at the end.
    FakeTray tray;
    tray.fail = c.tray_error;
    FakeIdentity identity;
    identity.fail = c.identity_error;
    NullRegistry registry;
    SilentToasts toasts;
    // A count rather than a flag, so that starting the scheduler twice fails as well.
    int scheduler_starts = 0;
    TraySetup setup;
    setup.tray = &tray;
    setup.identity = &identity;
    setup.registry = &registry;
    setup.toasts = &toasts;
    setup.folders = [&]() -> Result<AppFolders> {
      if (c.folder_error) return Error{*c.folder_error};
      return AppFolders{"/data", "/cache"};
    };
    setup.start_scheduler = [&](HostApp&) { ++scheduler_starts; };

    Status result = setup_tray(f.app, setup);
    // Success becomes an empty optional and failure its text, so one comparison checks both the
    // outcome and the exact message.
    EXPECT_EQ(result.ok() ? std::optional<std::string>() : result.error(), c.setup_error);
    EXPECT_EQ(scheduler_starts, c.scheduler_started ? 1 : 0);
    EXPECT_EQ(get_update_status(f.state()).notificationError, c.notification_error);
    // Toasts work once set-up got past the identity step, whatever that step's outcome.
    EXPECT_EQ(f.app.show_toast("t", "b").ok(), c.scheduler_started);
  }
}

TEST(TraySetup, TheTrayCarriesItsIdTooltipMenuAndHandlers) {
  HostAppFixture f;
  FakeTray tray;
  FakeIdentity identity;
  NullRegistry registry;
  // Positional, so the values must follow the field order of TraySetup. The toast facility may be
  // null here because no toast is shown.
  TraySetup setup{&tray, &identity, &registry, nullptr, [] { return Result<AppFolders>(AppFolders{"/d", "/c"}); },
                  [](HostApp&) {}};
  ASSERT_TRUE(setup_tray(f.app, setup).ok());
  // Must hold before the dereference below.
  ASSERT_TRUE(tray.created.has_value());
  const TraySpec& spec = *tray.created;
  EXPECT_EQ(spec.id, "vantora-tray");
  EXPECT_EQ(spec.tooltip, "Vantora · Araçların güncel kalsın");
  // A left click already shows the window, so it must not open the menu as well.
  EXPECT_FALSE(spec.menu_on_left_click);
  EXPECT_EQ(spec.menu.size(), 4u);
  // The eight-byte signature that opens every PNG file, which proves that real image data was
  // passed and not a path or an empty string.
  EXPECT_EQ(spec.icon_png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  spec.on_menu("open");
  spec.on_icon_event(TrayIconEvent{TrayEventKind::click, TrayButton::left, TrayButtonState::up});
  // Each handler makes the three calls of show_calls, so 2 x 3 = 6; a handler left unconnected
  // would give 3.
  EXPECT_EQ(f.shell.window_calls().size(), 6u);
}

}  // namespace
}  // namespace vantora
