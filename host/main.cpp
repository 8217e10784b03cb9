// The program's entry: the desktop shell with the embedded page, the set-up hook, the window's close
// rule and the command dispatcher; the event loop runs on the main thread until the process ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "context/shell_config.hpp"
#include "core/queue_saves.hpp"
#include "host/app_handle.hpp"
#include "host/async_pool.hpp"
#include "host/dispatcher.hpp"
#include "host/setup.hpp"
#include "host/tray.hpp"
#include "host/window_rules.hpp"
#include "platform/registry.hpp"
#include "platform/shell.hpp"

namespace vantora {
namespace {

[[noreturn]] void fail_start(const std::string& error) {
  std::fprintf(stderr, "Kestro başlatılamadı: %s\n", error.c_str());
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] void run_app(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Automation only when WebKitWebDriver started the program (it passes this switch).
  bool automation = false;
  for (const auto& arg : args) automation = automation || arg == "--automation";

  // The shell owns single-instance hand-over (a second start hands its command line to the running
  // instance before anything else starts and leaves with 0), the link opener, notifications, the
  // updater's queries and restart; it draws a fresh invoke key for the page on every start.
  auto shell = make_desktop_shell();
  HostApp app(*shell);
  // Lives as long as the process: its tasks may still run when the loop ends.
  auto* pool = new AsyncPool();
  CommandBodies bodies = default_command_bodies();
  add_background_command_bodies(bodies);
  Dispatcher dispatcher(app, *pool, std::move(bodies));

  ShellCallbacks callbacks;
  callbacks.on_start_failure = [](const std::string& error) { fail_start(error); };
  callbacks.on_setup = [&app]() -> Status {
    SetupSteps steps = default_setup_steps();
    steps.setup_tray = desktop_tray_setup();
    // The shell writes a failure to standard error as it is: it names the program there.
    if (Status set_up = setup_app(app, steps); !set_up.ok()) return Error{"vantora: başlatılamadı: " + set_up.error()};
    return {};
  };
  // A verified update is installed, and the program restarted, only while no operation runs.
  callbacks.before_install_or_restart = [&app]() -> Status {
    if (AppState* state = app.try_state()) {
      std::lock_guard lock(state->queue_mutex);
      if (state->queue.active) return Error{"Bir işlem sürerken uygulama güncellenemez veya yeniden başlatılamaz."};
    }
    return {};
  };
  callbacks.on_window_close_request = [&app] { return on_window_close_request(app); };
  callbacks.on_command = [&dispatcher](CommandRequest request) { return dispatcher.invoke(std::move(request)); };
  callbacks.on_second_instance = [&app](std::vector<std::string>, std::string) { show_main_window(app); };

  // The fixed context is built on its own thread with an 8 MiB stack, joined at once.
  AppContext context = build_app_context_on_large_stack(embedded_assets());
  Result<AppFolders> folders = resolve_app_folders(context.config.identifier);
  if (!folders.ok()) fail_start(folders.error());
  // Outside the scripts and tests nothing names the simulated registry: the program keeps its own.
  use_registry_file_by_default(folders->data / default_registry_file_name);
  ShellConfig config = make_shell_config(context, folders.value(), args, automation);

  int code = shell->run(config, std::move(callbacks));
  // Installer lines not yet stored are written on the way out.
  if (AppState* state = app.try_state()) (void)store_unsaved_queue(*state);
  std::fflush(stdout);
  std::fflush(stderr);
  // No destructors: the scheduler, runner and command threads may still be running.
  _exit(code);
}

}  // namespace
}  // namespace vantora

int main(int argc, char** argv) { vantora::run_app(argc, argv); }
