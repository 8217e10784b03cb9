// Program entry until the full host lands: the window with the embedded page; every command of the page
// is answered with an error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "context/shell_config.hpp"
#include "platform/shell.hpp"

int main(int argc, char** argv) {
  using namespace vantora;
  std::vector<std::string> args(argv, argv + argc);
  // Automation only when WebKitWebDriver started the program (it passes this switch).
  bool automation = false;
  for (const auto& arg : args) automation = automation || arg == "--automation";

  AppContext context = build_app_context_on_large_stack(embedded_assets());
  auto folders = resolve_app_folders(context.config.identifier);
  if (!folders) {
    std::fprintf(stderr, "%s\n", folders.error().c_str());
    _exit(1);
  }
  ShellConfig config = make_shell_config(context, *folders, args, automation);

  auto shell = make_desktop_shell();
  ShellCallbacks callbacks;
  callbacks.on_start_failure = [](const std::string& error) {
    std::fprintf(stderr, "Kestro başlatılamadı: %s\n", error.c_str());
    std::abort();
  };
  callbacks.on_setup = [&]() -> Status {
    std::error_code ec;
    std::filesystem::create_directories(folders->data, ec);
    if (!ec) std::filesystem::create_directories(folders->cache, ec);
    if (ec) return Error{ec.message()};
    return {};
  };
  callbacks.on_command = [](CommandRequest request) {
    request.reply->reply_error("Bu komut henüz yok: " + request.name);
    return true;
  };
  callbacks.on_second_instance = [&shell](std::vector<std::string>, std::string) {
    shell->show_window();
    shell->unminimize_window();
    shell->focus_window();
  };
  int code = shell->run(config, std::move(callbacks));
  std::fflush(stdout);
  std::fflush(stderr);
  // Leave without running destructors: other threads may still be running.
  _exit(code);
}
