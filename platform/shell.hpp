#pragma once
// The desktop window shell: one application window labelled "main" whose web view shows the embedded
// web interface, the page's command channel and events, single-instance hand-over and the event loop.
//
// Threads: `run` and every callback run on the main thread. Everything else on `Shell` and on a
// `CommandReply` may be called from any thread; it is queued on one FIFO that the main loop drains and
// never waits for the main thread, so it is safe while holding locks the main thread may also want.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "base/result.hpp"

namespace vantora {

// A file of the page as the shell serves it.
struct ServedAsset {
  std::string bytes;      // decompressed
  std::string mime_type;  // e.g. "text/html"
};

struct ShellWindowConfig {
  std::string label = "main";
  std::string title;
  int width = 1440;
  int height = 980;
  int min_width = 1024;
  int min_height = 700;
  bool center = true;
  std::string background_color = "#edf1f6";  // shown until the page paints
  std::string start_path = "/index.html";
  std::string icon_path;  // page file (SVG or PNG) used as the window's icon; none when empty
};

struct ShellConfig {
  std::string app_id;       // "com.kestro.desktop": single-instance name
  std::string app_name;     // "Vantora"
  std::string app_version;  // answered to the page's version query
  ShellWindowConfig window;
  std::string content_security_policy;  // sent as a header with every HTML page

  // Page files by path ("/index.html"); nothing for an unknown path.
  std::function<std::optional<ServedAsset>(std::string_view path)> load_asset;
  // Whether the page of the window with this label may call this shell plugin command
  // ("plugin:app|version"). The program's own commands never go through it.
  std::function<bool(std::string_view plugin_command, std::string_view window_label)> plugin_allowed;

  std::filesystem::path data_dir;   // web storage (localStorage) is kept under it
  std::filesystem::path cache_dir;  // web caches
  std::vector<std::string> argv;    // the program's own command line, for restart

  // Self-update feed: the release manifest address and the Base64 minisign public key. No key, no update.
  std::string update_endpoint;
  std::string update_pubkey;

  // Lets WebKitWebDriver take the window over. Only ever set when the driver started the program.
  bool allow_automation = false;
};

// The answer to one page call. Exactly the first reply counts; later ones are ignored. A reply whose page
// has gone is dropped.
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void reply_ok(std::string json_text) = 0;  // the page's promise resolves with JSON.parse(text)
  // A success whose JSON the program wrote itself (a record writer's text, the queue's joined texts): it
  // may go out without being checked again.
  virtual void reply_own_json(std::string json_text) { reply_ok(std::move(json_text)); }
  virtual void reply_error(std::string text) = 0;    // the promise rejects with this plain string
};

struct CommandRequest {
  std::string name;      // compared exactly by the handler
  json_read::Node args;  // always an object ({} when the page gave none), as the page message was parsed
  std::shared_ptr<CommandReply> reply;
};

struct ShellCallbacks {
  // The application could not be built (no display, ...). Default: the text goes to standard error and
  // `run` returns 1.
  std::function<void(const std::string& error)> on_start_failure;
  // After the main window exists, before the loop delivers anything else. An error ends start-up: its
  // text goes to standard error and `run` returns 1.
  std::function<Status()> on_setup;
  // A page call of one of the program's commands. Returns false for a name it does not know; the shell
  // then rejects the call itself.
  std::function<bool(CommandRequest request)> on_command;
  // A plugin command the permission table allowed and the shell does not answer itself (it answers the
  // app queries, the self-update calls and the restart). Returns false when not handled; the shell then rejects the call.
  std::function<bool(CommandRequest request)> on_plugin_command;
  // Asked right before an update is installed and before a restart, on any thread; an error text refuses
  // them (the program refuses while an operation runs).
  std::function<Status()> before_install_or_restart;
  // The user asked to close the main window. Return true to let it close, false to keep it.
  std::function<bool()> on_window_close_request;
  // A second start handed its command line over (its own argv and working folder).
  std::function<void(std::vector<std::string> argv, std::string cwd)> on_second_instance;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs the application: a second instance hands over and returns 0 at once; the first creates the
  // window, calls on_setup and runs the loop until the last window closes (0) or request_exit(code).
  virtual int run(const ShellConfig& config, ShellCallbacks callbacks) = 0;

  // Any thread, non-blocking, FIFO with everything else queued here.
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Sends an event to the page's listeners. payload_json is JSON text ("null" for none).
  virtual void emit(std::string event, std::string payload_json) = 0;
  virtual void show_window() = 0;
  virtual void unminimize_window() = 0;
  virtual void focus_window() = 0;
  virtual void hide_window() = 0;
  // Ends the loop; `run` then returns this code.
  virtual void request_exit(int code) = 0;
};

// The shell of this platform (GTK + WebKitGTK on Linux).
std::unique_ptr<Shell> make_desktop_shell();

// Linux: $XDG_DATA_HOME/<app id> and $XDG_CACHE_HOME/<app id>. Windows: both are the user's local
// application-data folder joined with the id.
struct AppFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};

// The application's folders for its identifier (not created).
Result<AppFolders> resolve_app_folders(std::string_view app_id);

}  // namespace vantora
