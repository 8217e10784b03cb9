// Toasts through the real notification client against a mock notification service on a private session
// bus: what the service receives, and a click sent back by the service reaching the updates view.
#include <fcntl.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/notifications.hpp"
#include "tests/support/host_app_fixture.hpp"

// Starts a private D-Bus daemon, points the process at it through the environment, and runs a mock
// service on that bus that records incoming calls. The first test sends a toast through the app,
// reads back the recorded Notify arguments, then has the mock emit a click signal and runs the
// main context until the fixture's shell sees it. The second test uses the same bus without the
// mock and expects an error. The bus is created once and shared by both tests, while each mock
// lives only as long as its test, so the second starts with no owner of the service name.
extern char** environ;

namespace vantora {
namespace {

namespace fs = std::filesystem;
using test_support::HostAppFixture;

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same folder, and an existing folder is accepted.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::path(::testing::TempDir()) / ("vantora-notify-" + std::to_string(::getpid()) + "-" + name);
  fs::create_directories(dir);
  return dir;
}

// Starts a program with its output in `log`; returns its pid (or -1).
pid_t spawn(const std::vector<std::string>& argv, const fs::path& log, int stdout_fd = -1) {
  // File actions run in the child in the order they are added, so descriptors 0, 1 and 2 are all
  // replaced before the program starts. Without `stdout_fd`, output and errors are two separate
  // openings of one log; O_APPEND keeps them from overwriting each other.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The pointers borrow from `argv`, which outlives the call; the closing null ends the list, as
  // exec requires. `argv` must hold at least the program name.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  // A failed spawn leaves -1 here, and kill with -1 would signal every process the user may
  // signal; 0 would hit the test's own process group.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Runs the default main context until `done` or the limit (a bound for a broken run, not a timing check).
bool pump_until(const std::function<bool()>& done, guint limit_seconds = 30) {
  bool expired = false;
  // Each loop turn blocks until some source is ready, so this timer also wakes the loop when
  // nothing else arrives.
  guint timer = g_timeout_add_seconds(
      limit_seconds, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // The source holds a pointer to the local `expired`, so it must be gone before returning. If it
  // has fired, G_SOURCE_REMOVE has already removed it.
  if (!expired) g_source_remove(timer);
  // Asked again, so a condition that came true in the same turn as the timeout still counts as
  // success.
  return done();
}

// One private session bus for this test program, set as the session bus before anything connects.
class PrivateBus {
 public:
  PrivateBus() {
    log_ = scratch("bus") / "dbus.log";
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    // The daemon prints its address to the pipe. The parent closes its own write end next;
    // otherwise the read loop would never see end of file if the daemon died before printing a
    // line.
    pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address"}, log_, pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string address;
    char c;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(pipe_fds[0]);
    if (address.empty()) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // GIO finds the session bus through the variable set just above and then shares that one
    // connection across the process, so the order matters.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The bus goes away with this object; the test program must not exit with it.
    if (connection_ != nullptr) g_dbus_connection_set_exit_on_close(connection_, FALSE);
  }
  ~PrivateBus() { stop(pid_); }
  GDBusConnection* connection() const { return connection_; }
  const fs::path& log() const { return log_; }

 private:
  pid_t pid_ = -1;
  fs::path log_;
  // Stays null when the pipe, the daemon or the connection fails; the tests check for that before
  // going on.
  GDBusConnection* connection_ = nullptr;
};

PrivateBus& private_bus() {
  static PrivateBus bus;
  return bus;
}

bool service_present(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", service_name), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // A failed call counts as "not present", so the start-up wait simply tries again.
  if (reply == nullptr) return false;
  gboolean present = FALSE;
  g_variant_get(reply, "(b)", &present);
  g_variant_unref(reply);
  return present;
}

// The mock notification service (python3-dbusmock), with actions among its capabilities.
class MockNotificationService {
 public:
  explicit MockNotificationService(GDBusConnection* connection) : connection_(connection) {
    pid_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p",
                  R"({"capabilities": "body actions icon-static"})"},
                 scratch("mock") / "dbusmock.log");
    // A readiness wait with a generous bound, not a timing check.
    bool appeared = false;
    // 1500 tries of 20 ms give about 30 seconds at least before giving up.
    for (int tries = 0; tries < 1500 && !appeared; ++tries) {
      appeared = service_present(connection_);
      if (!appeared) g_usleep(20'000);
    }
    EXPECT_TRUE(appeared) << "the mock notification service did not start";
  }
  ~MockNotificationService() { stop(pid_); }

  // The arguments of every Notify call so far.
  std::vector<GVariant*> notify_calls() {
    std::vector<GVariant*> calls;
    // The reply is an array of (timestamp, method name, arguments); only the arguments of Notify
    // are kept. The caller owns a reference to each returned variant and must release it. A failed
    // call gives an empty list, the same as no calls.
    GVariant* reply = g_dbus_connection_call_sync(connection_, service_name, service_path, "org.freedesktop.DBus.Mock",
                                                  "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return calls;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      GVariant* call = g_variant_get_child_value(list, i);
      const char* method = nullptr;
      // "&s" borrows the text from `call`, so it is compared before `call` is released.
      g_variant_get_child(call, 1, "&s", &method);
      if (std::string(method) == "Notify") calls.push_back(g_variant_get_child_value(call, 2));
      g_variant_unref(call);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return calls;
  }

  // What the service sends when the user clicks the body of notification `id`.
  void click(guint32 id) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    // ActionInvoked carries the notification id and the action key, matching the signature "us"
    // passed below. "default" is the key the test also looks for among the toast's actions.
    g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&args, "v", g_variant_new_string("default"));
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, service_name, service_path, "org.freedesktop.DBus.Mock", "EmitSignal",
        g_variant_new("(sssav)", service_name, "ActionInvoked", "us", &args), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

 private:
  // Borrowed from the private bus, which is static and so outlives every mock.
  GDBusConnection* connection_;
  pid_t pid_ = -1;
};

// The call's arguments arrive as an array of variants: child `index`, unboxed.
GVariant* argument(GVariant* args, gsize index) {
  GVariant* boxed = g_variant_get_child_value(args, index);
  // Both branches return a reference of their own, so the caller releases the result the same way
  // whether or not the child was boxed.
  GVariant* value = g_variant_is_of_type(boxed, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(boxed)
                                                                          : g_variant_ref(boxed);
  g_variant_unref(boxed);
  return value;
}

std::string string_child(GVariant* args, gsize index) {
  GVariant* child = argument(args, index);
  // A child of another type gives an empty text, so a wrong argument shows up as a failed
  // comparison. The text is copied before the variant is released.
  std::string text = g_variant_is_of_type(child, G_VARIANT_TYPE_STRING) ? g_variant_get_string(child, nullptr) : "";
  g_variant_unref(child);
  return text;
}

TEST(NotificationService, ToastReachesTheServiceAndItsClickOpensTheUpdates) {
  GDBusConnection* bus = private_bus().connection();
  ASSERT_NE(bus, nullptr) << "no private bus; see " << private_bus().log();
  MockNotificationService service(bus);

  const fs::path data = scratch("data");
  HostAppFixture f;
  auto toasts = make_desktop_toasts("Vantora");  // on this thread, whose main context the test runs
  f.app.set_toast_sender(make_toast_sender(f.app, *toasts, [&] { return Result<AppFolders>(AppFolders{data, data}); }));

  // Shown from another thread, as the scheduler does; that thread keeps nothing of the toast.
  Status shown = Error{"not run"};
  // Joined at once, so `shown` is written before it is read and no lock is needed.
  std::thread([&] { shown = f.app.show_toast("Vantora · 2 araç için yeni sürüm var", "Git → 2.47.1"); }).join();
  ASSERT_TRUE(shown.ok()) << shown.error();

  std::vector<GVariant*> calls = service.notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  GVariant* args = calls[0];
  // Notify's arguments are in order: application name, replaced id, icon, summary, body, actions,
  // hints, timeout. Both folders were set to `data`, so the expected path is the same whichever
  // one holds the icon.
  EXPECT_EQ(string_child(args, 2), (data / "notification-icon.png").string());
  EXPECT_EQ(string_child(args, 3), "Vantora · 2 araç için yeni sürüm var");
  EXPECT_EQ(string_child(args, 4), "Git → 2.47.1");
  GVariant* actions = argument(args, 5);
  std::vector<std::string> action_list;
  for (gsize i = 0; i < g_variant_n_children(actions); ++i) action_list.push_back(string_child(actions, i));
  EXPECT_THAT(action_list, ::testing::Contains("default"));
  GVariant* hints = argument(args, 6);
  const char* entry = nullptr;
  EXPECT_TRUE(g_variant_lookup(hints, "desktop-entry", "&s", &entry));
  EXPECT_STREQ(entry, "com.kestro.desktop");
  // `entry` points into `hints`, so this release has to come after the comparison.
  g_variant_unref(hints);
  g_variant_unref(actions);
  for (GVariant* call : calls) g_variant_unref(call);

  // Shows that sending the toast alone navigates nowhere, so the event seen later comes from the
  // click.
  EXPECT_TRUE(f.shell.events().empty());
  service.click(1);
  ASSERT_TRUE(pump_until([&] { return !f.shell.events().empty(); })) << "the click never arrived";
  EXPECT_EQ(f.shell.window_calls(), (std::vector<std::string>{"show", "unminimize", "focus"}));
  EXPECT_EQ(f.shell.events(), (std::vector<std::pair<std::string, std::string>>{{"navigate-updates", "null"}}));
  fs::remove_all(data);
}

TEST(NotificationService, WithoutAServiceTheToastFailsWithTheSystemText) {
  GDBusConnection* bus = private_bus().connection();
  ASSERT_NE(bus, nullptr) << "no private bus; see " << private_bus().log();
  // Guards the premise: a mock still on the shared bus would let the toast succeed.
  ASSERT_FALSE(service_present(bus));
  HostAppFixture f;
  auto toasts = make_desktop_toasts("Vantora");
  Status shown = show_toast(f.app, *toasts, [] { return Result<AppFolders>(AppFolders{"/d", "/c"}); }, "t", "b");
  ASSERT_FALSE(shown.ok());
  const std::string lead = "Windows API error: Masaüstü bildirimi gösterilemedi. Sistem yanıtı: ";
  EXPECT_THAT(shown.error(), ::testing::StartsWith(lead));
  // Longer than the fixed lead means some system text really follows it, without tying the test to
  // its wording.
  EXPECT_GT(shown.error().size(), lead.size());
}

}  // namespace
}  // namespace vantora
