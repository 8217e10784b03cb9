// The notification identity and toasts: where registration stops on each failure and what it leaves
// behind, the real icon files and desktop entry in temp folders, and a toast's texts, errors and click.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/icons.hpp"
#include "host/notifications.hpp"
#include "tests/support/host_app_fixture.hpp"
#include "tests/support/state_fakes.hpp"
#include "tests/support/test_system.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using state_testing::ScratchFolder;
using test_support::HostAppFixture;

#ifndef _WIN32
// Checks notification registration first against recorders that log each step and fail on demand,
// then against the real Linux platform with a file registry in scratch folders. Registration runs
// in a fixed order: icon files, registry values, then the shortcut, with no undo after a failure.
// Between those tests the embedded icon bytes are decoded by hand, and afterwards the desktop
// entry text is checked for quoting. The toast tests hand a recorder to `show_toast`, or install a
// sender built on it, and fire the captured activation callback to play a click.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, because the pointer from `getenv` may not survive the change
    // below. When the variable was unset, `old_` stays empty and the destructor unsets it again.
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};
#endif

// Records each step and fails the one it is told to.
class RecordingIdentity final : public IdentityPlatform {
 public:
  // Logs the step before deciding whether to fail it, so a failing step is still the last entry in
  // `steps`. The content is ignored here; the tests on real files compare it.
  Status write_file(const fs::path& file, std::string_view) override {
    steps.push_back("write " + file.filename().string());
    if (fail == "write " + file.filename().string()) return Error{"Disk dolu"};
    return {};
  }
  // Returns nothing rather than an error, so the message for a missing root has to come from the
  // registration code.
  std::optional<fs::path> start_menu_root() override {
    steps.push_back("root");
    if (fail == "root") return std::nullopt;
    return fs::path("/home/u/.local/share");
  }
  // Not logged as a step, so the expected step lists say nothing about when it is called.
  fs::path shortcut_relative_path(std::string_view app_id, std::string_view) override {
    return fs::path("applications") / (std::string(app_id) + ".desktop");
  }
  Result<fs::path> current_executable() override {
    steps.push_back("exe");
    if (fail == "exe") return Error{"/proc/self/exe: No such file or directory"};
    return fs::path("/opt/vantora/vantora");
  }
  Status save_shortcut(const ShortcutSpec& spec) override {
    steps.push_back("shortcut");
    saved = spec;
    if (fail == "shortcut") return Error{"Kısayol kaydedilemedi"};
    return {};
  }
  // Uses the same spelling as the entries in `steps`, for example "write notification-icon.ico";
  // the empty string matches no step, so nothing fails.
  std::string fail;
  std::vector<std::string> steps;
  std::optional<ShortcutSpec> saved;
};

class RecordingRegistry final : public Registry {
 public:
  Result<std::optional<std::string>> read_string(std::string_view, std::string_view) const override {
    return std::optional<std::string>();
  }
  Status write_string(std::string_view key, std::string_view name, std::string_view value) override {
    // Unlike the identity recorder, a failing write is not recorded, so `writes` counts successful
    // writes only.
    if (fail) return Error{"Erişim engellendi"};
    writes.push_back(std::string(key) + " " + std::string(name) + "=" + std::string(value));
    return {};
  }
  bool fail = false;
  std::vector<std::string> writes;
};

// The registry has its own flag because its writes do not appear in the identity's step list.
// `steps` includes the step that failed.
struct RegistrationCase {
  std::string fail;
  bool registry_fails;
  std::optional<std::string> error;
  std::vector<std::string> steps;
  std::size_t registry_writes;
};

TEST(NotificationIdentity, StopsAtTheFirstFailureAndKeepsWhatWasDone) {
  // Each expected list is a prefix of this one. The registry's place shows in the counts: when it
  // fails, only the two icon writes are logged, and when "root" fails, both registry values are
  // already written.
  const std::vector<std::string> all = {"write notification-icon.png", "write notification-icon.ico", "root", "exe",
                                        "shortcut"};
  const std::vector<RegistrationCase> cases = {
      {"", false, {}, all, 2},
      {"write notification-icon.png", false, "Disk dolu", {all[0]}, 0},
      {"write notification-icon.ico", false, "Disk dolu", {all[0], all[1]}, 0},
      {"", true, "Erişim engellendi", {all[0], all[1]}, 0},
      {"root", false, "Windows kullanıcı dizini bulunamadı.", {all[0], all[1], all[2]}, 2},
      {"exe", false, "/proc/self/exe: No such file or directory", {all[0], all[1], all[2], all[3]}, 2},
      {"shortcut", false, "Kısayol kaydedilemedi", all, 2},
  };
  for (const RegistrationCase& c : cases) {
    SCOPED_TRACE("fail at " + (c.registry_fails ? std::string("registry") : c.fail));
    RecordingIdentity identity;
    identity.fail = c.fail;
    RecordingRegistry registry;
    registry.fail = c.registry_fails;
    Status result = register_notification_identity("/data/app", identity, registry);
    // Both sides are optionals, so a success equals only a case that expects no error, and a
    // failure must match its text exactly.
    EXPECT_EQ(result.ok() ? std::optional<std::string>() : result.error(), c.error);
    EXPECT_EQ(identity.steps, c.steps);
    EXPECT_EQ(registry.writes.size(), c.registry_writes);
  }
}

TEST(NotificationIdentity, RegistersNameIconAndShortcutForTheApplicationId) {
  RecordingIdentity identity;
  RecordingRegistry registry;
  ASSERT_TRUE(register_notification_identity("/data/app", identity, registry).ok());
  const std::string key = "HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\com.kestro.desktop";
  const std::string png = test_support::utf8(fs::path("/data/app") / "notification-icon.png");
  // The registry value names the PNG, while the shortcut checked below carries the ICO.
  EXPECT_THAT(registry.writes, ::testing::ElementsAre(key + " DisplayName=Vantora", key + " IconUri=" + png));
  ASSERT_TRUE(identity.saved.has_value());
  // The menu root joined with the relative path. The application id itself ends in "desktop" and
  // the file ending is added after it, so the word appears twice.
  EXPECT_EQ(identity.saved->file, "/home/u/.local/share/applications/com.kestro.desktop.desktop");
  EXPECT_EQ(identity.saved->app_id, "com.kestro.desktop");
  EXPECT_EQ(identity.saved->name, "Vantora (yerel)");
  EXPECT_EQ(identity.saved->target, "/opt/vantora/vantora");
  EXPECT_EQ(identity.saved->icon_ico, "/data/app/notification-icon.ico");
}

// Shifts the value left by eight bits and adds the next byte, most significant first: 00 00 00 80
// gives 128. Without the cast, a byte of 0x80 or more would be sign-extended where `char` is
// signed. The caller must make sure that four bytes are there.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
// Walks from the last byte down, so the same shift and add works: the bytes 20 00 with width 2
// give 32. `i-- > 0` compares before it decrements, so index 0 is still read and the unsigned
// counter never enters the body wrapped round.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
// Eight bytes with no zero among them, so the view built from the literal holds the whole
// signature.
constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

TEST(NotificationIcons, PngIs128SquareRgbaAndIcoHoldsSixPngImagesInOrder) {
  std::string_view png = notification_icon_png();
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4), 33
  // in all. Past this check, the fixed offsets below are in range.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), png_signature);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // The chunk's data starts at 8 + 4 + 4 = 16 with the width, and the height follows at 20.
  EXPECT_EQ(big_endian(png, 16), 128u);
  EXPECT_EQ(big_endian(png, 20), 128u);
  EXPECT_EQ(png[24], 8);  // bits per channel
  EXPECT_EQ(png[25], 6);  // RGBA

  std::string_view ico = notification_icon_ico();
  // A 6-byte header and six directory entries of 16 bytes make 102 bytes, which the loop below
  // reads by fixed offsets.
  ASSERT_GT(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(little_endian(ico, 2, 2), 1u);  // icon
  ASSERT_EQ(little_endian(ico, 4, 2), 6u);
  const std::vector<unsigned> sizes = {16, 24, 32, 48, 64, 0};  // 0 stands for 256
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // For the third image, `i` is 2 and its entry starts at 38, so its byte count is at 46 and its
    // file offset at 50.
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(static_cast<unsigned char>(ico[entry]), sizes[i]);
    EXPECT_EQ(little_endian(ico, entry + 6, 2), 32u);
    const std::uint32_t size = little_endian(ico, entry + 8, 4);
    const std::uint32_t offset = little_endian(ico, entry + 12, 4);
    ASSERT_LE(offset + size, ico.size());
    EXPECT_EQ(ico.substr(offset, 8), png_signature);
    // The PNG's own width field is wide enough for 256, so the last image must say 256 there
    // although its directory byte is 0.
    EXPECT_EQ(big_endian(ico, offset + 16), sizes[i] == 0 ? 256u : sizes[i]);
  }
  EXPECT_EQ(big_endian(tray_icon_png(), 16), 32u);
}

// The Linux identity: icon files, the registry file and a desktop entry (Windows: identity_windows_test.cpp).
#ifndef _WIN32
TEST(NotificationIdentityOnLinux, WritesTheIconFilesAndADesktopEntryReplacingOldOnes) {
  ScratchFolder folder;
  const fs::path data = folder.path() / "data";
  const fs::path menu = folder.path() / "xdg";
  fs::create_directories(data);
  fs::create_directories(menu / "applications");
  // The old contents make this a test of replacement: a step that skipped existing files would
  // leave "eski" behind.
  std::ofstream(data / "notification-icon.png") << "eski";
  std::ofstream(menu / "applications" / "com.kestro.desktop.desktop") << "eski";
  // Has to be in place before registration, which would otherwise put the entry in the real user's
  // menu.
  ScopedEnv xdg("XDG_DATA_HOME", menu.string());
  FileRegistry registry(folder.path() / "registry.json");
  auto platform = make_identity_platform();

  // The second round meets the files and registry values of the first and must end in the same
  // state.
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(register_notification_identity(data, *platform, registry).ok());
  }
  EXPECT_EQ(read_file(data / "notification-icon.png"), notification_icon_png());
  EXPECT_EQ(read_file(data / "notification-icon.ico"), notification_icon_ico());
  const std::string key = "HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\com.kestro.desktop";
  EXPECT_EQ(registry.read_string(key, "DisplayName").value(), "Vantora");
  EXPECT_EQ(registry.read_string(key, "IconUri").value(), (data / "notification-icon.png").string());
  const std::string entry = read_file(menu / "applications" / "com.kestro.desktop.desktop");
  EXPECT_THAT(entry, ::testing::StartsWith("[Desktop Entry]\n"));
  EXPECT_THAT(entry, ::testing::HasSubstr("\nName=Vantora (yerel)\n"));
  EXPECT_THAT(entry, ::testing::HasSubstr("\nIcon=" + (data / "notification-icon.png").string() + "\n"));
  // The link resolves to the running test binary, which is the program the entry has to start.
  EXPECT_THAT(entry, ::testing::HasSubstr("\nExec=" + fs::read_symlink("/proc/self/exe").string()));
  // Nothing but the entry is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(menu / "applications"), fs::directory_iterator()), 1);
}

TEST(NotificationIdentityOnLinux, WithoutAnyUserFolderTheShortcutStepFailsAfterFilesAndRegistry) {
  ScratchFolder folder;
  // By the XDG rules an unset XDG_DATA_HOME falls back to a folder below HOME, so both have to be
  // cleared before no root can be found.
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  FileRegistry registry(folder.path() / "registry.json");
  auto platform = make_identity_platform();
  Status result = register_notification_identity(folder.path(), *platform, registry);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Windows kullanıcı dizini bulunamadı.");
  EXPECT_TRUE(fs::exists(folder.path() / "notification-icon.ico"));
  EXPECT_TRUE(fs::exists(folder.path() / "registry.json"));
}

TEST(NotificationIdentityOnLinux, AReadOnlyDataFolderFailsAtTheFirstIcon) {
  ScratchFolder folder;
  FileRegistry registry(folder.path() / "registry.json");
  auto platform = make_identity_platform();
  // A data "folder" that is a file: nothing can be written below it, even as root.
  const fs::path not_a_folder = folder.path() / "file";
  std::ofstream(not_a_folder) << "x";
  Status result = register_notification_identity(not_a_folder, *platform, registry);
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), ::testing::HasSubstr("notification-icon.png"));
  // No registry file means registration stopped at the icon and never reached the registry step.
  EXPECT_FALSE(fs::exists(folder.path() / "registry.json"));
}

TEST(DesktopEntry, ExecQuotesPathsWithReservedCharactersAndDoublesPercent) {
  struct Case {
    std::string target;
    std::string exec_line;
  };
  // Two layers of escaping apply. Inside quotes, a dollar sign, backtick, double quote or
  // backslash gets a backslash in front; then every backslash is doubled as in any desktop entry
  // string. So `$` ends up behind two backslashes, and one backslash becomes two, then four. A
  // percent sign is doubled because a single one starts a field code, and it needs no quotes.
  const std::vector<Case> cases = {
      {"/opt/vantora/vantora", "Exec=/opt/vantora/vantora"},
      {"/opt/my apps/vantora", "Exec=\"/opt/my apps/vantora\""},
      {"/opt/100%/vantora", "Exec=/opt/100%%/vantora"},
      {"/opt/a$b`c\"d/v", "Exec=\"/opt/a\\\\$b\\\\`c\\\\\"d/v\""},
      {"/opt/back\\slash/v", "Exec=\"/opt/back\\\\\\\\slash/v\""},
      {"/opt/x;rm -rf ~/v", "Exec=\"/opt/x;rm -rf ~/v\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ShortcutSpec spec;
    spec.name = "Vantora (yerel)";
    spec.app_id = "com.kestro.desktop";
    spec.target = c.target;
    spec.icon_png = "/d/notification-icon.png";
    Result<std::string> text = desktop_entry_text(spec);
    ASSERT_TRUE(text.ok()) << text.error();
    // The newlines on both sides make this a match of the whole line, so extra text after the path
    // would fail.
    EXPECT_THAT(*text, ::testing::HasSubstr("\n" + c.exec_line + "\n"));
  }
  ShortcutSpec broken;
  // A newline would end the Exec line and turn the rest of the path into a line of its own, so the
  // function must return an error.
  broken.target = "/opt/a\nExec=/bin/evil";
  EXPECT_FALSE(desktop_entry_text(broken).ok());
}
#endif

class RecordingToasts final : public ToastFacility {
 public:
  ToastStatus show(const ToastContent& toast, ToastActivation on_activated) override {
    shown.push_back(toast);
    // Each call replaces the callback, so a test fires the one from the latest toast. It is stored
    // even when the call then fails.
    activation = std::move(on_activated);
    if (failure) return *failure;
    return {};
  }
  std::vector<ToastContent> shown;
  ToastActivation activation;
  std::optional<ToastFailure> failure;
};

// The recorder never opens the logo, so these folders need not exist.
Result<AppFolders> fixed_folders() { return AppFolders{"/data/app", "/cache/app"}; }

TEST(Toast, CarriesTitleBodyAndLogoUnderTheApplicationId) {
  HostAppFixture f;
  RecordingToasts toasts;
  ASSERT_TRUE(show_toast(f.app, toasts, fixed_folders, "Başlık", "Gövde").ok());
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_EQ(toasts.shown[0].app_id, "com.kestro.desktop");
  EXPECT_EQ(toasts.shown[0].title, "Başlık");
  EXPECT_EQ(toasts.shown[0].body, "Gövde");
  EXPECT_EQ(toasts.shown[0].logo, "/data/app/notification-icon.png");
  EXPECT_EQ(toasts.shown[0].logo_alt, "Vantora");
}

// The system's text comes after the prefix and a sentence that says what failed.
TEST(Toast, FailuresCarryTheirPrefixAndAMissingFolderItsOwnText) {
  struct Case {
    std::optional<ToastFailure> failure;
    bool folders_fail;
    std::string error;
  };
  // The failure's kind picks the prefix, and the system's text closes the message. A folder error
  // passes through unchanged, with neither prefix nor sentence.
  const std::vector<Case> cases = {
      {ToastFailure{ToastFailureKind::system_api, "GDBus.Error:ServiceUnknown"}, false,
       "Windows API error: Masaüstü bildirimi gösterilemedi. Sistem yanıtı: GDBus.Error:ServiceUnknown"},
      {ToastFailure{ToastFailureKind::io, "okunamadı"}, false,
       "IO error: Masaüstü bildirimi gösterilemedi. Sistem yanıtı: okunamadı"},
      {std::nullopt, true, "veri klasörü yok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    HostAppFixture f;
    RecordingToasts toasts;
    toasts.failure = c.failure;
    FolderResolver folders = [&]() -> Result<AppFolders> {
      if (c.folders_fail) return Error{"veri klasörü yok"};
      return fixed_folders();
    };
    Status result = show_toast(f.app, toasts, folders, "t", "b");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // The logo path needs the data folder, so a folder failure must end the call before the toast
    // facility is reached.
    EXPECT_EQ(toasts.shown.size(), c.folders_fail ? 0u : 1u);
  }
}

TEST(Toast, AClickBringsTheWindowForwardAndOpensTheUpdatesWhateverItsArgument) {
  // "quit" looks like a command; the empty exit code list at the end shows that the argument is
  // not acted on.
  for (std::optional<std::string> argument : {std::optional<std::string>(), std::optional<std::string>("quit")}) {
    HostAppFixture f;
    RecordingToasts toasts;
    f.app.set_toast_sender(make_toast_sender(f.app, toasts, fixed_folders));
    ASSERT_TRUE(f.app.show_toast("t", "b").ok());
    // Showing the toast must leave the window alone; only the activation below may move it.
    EXPECT_TRUE(f.shell.window_calls().empty());
    toasts.activation(argument);
    EXPECT_EQ(f.shell.window_calls(), (std::vector<std::string>{"show", "unminimize", "focus"}));
    EXPECT_EQ(f.shell.events(), (std::vector<std::pair<std::string, std::string>>{{"navigate-updates", "null"}}));
    EXPECT_TRUE(f.shell.exit_codes().empty());
  }
}

TEST(Toast, TestNotificationShowsItsFixedTextEvenWithNotificationsOff) {
  HostAppFixture f;
  {
    // The inner block releases the lock before the calls below, where a lock still held would
    // block any read of the settings.
    std::lock_guard lock(f.state().background_state->settings_mutex);
    f.state().background_state->settings.notifications = false;
  }
  RecordingToasts toasts;
  f.app.set_toast_sender(make_toast_sender(f.app, toasts, fixed_folders));
  ASSERT_TRUE(test_notification_blocking(f.app).ok());
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_EQ(toasts.shown[0].title, "Vantora bildirimleri hazır");
  EXPECT_EQ(toasts.shown[0].body, "Yeni araç sürümleri bulunduğunda burada haber vereceğiz.");
  // The sender refers to this same recorder, so a failure set now takes effect on the next call
  // without installing it again.
  toasts.failure = ToastFailure{ToastFailureKind::system_api, "reddedildi"};
  Status failed = test_notification_blocking(f.app);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Windows API error: Masaüstü bildirimi gösterilemedi. Sistem yanıtı: reddedildi");
}

}  // namespace
}  // namespace vantora
