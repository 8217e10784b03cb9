/*
 * Translates the application context into the settings the shell takes, and can build that context
 * on a thread with a larger stack. Asset and permission requests are not copied out but answered
 * by callbacks that look into the context each time.
 */
#include "context/shell_config.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vantora {

ShellConfig make_shell_config(const AppContext& context, const AppFolders& folders, std::vector<std::string> argv,
                              bool allow_automation) {
  const AppConfig& app = context.config;
  // Needs at least one window in the context; build_app_context adds exactly one.
  const WindowOptions& window = app.windows.front();
  ShellConfig config;
  config.app_id = app.identifier;
  config.app_name = app.app_display_name;
  config.app_version = app.version;
  config.window.label = window.label;
  config.window.title = window.title;
  config.window.width = window.width;
  config.window.height = window.height;
  config.window.min_width = window.min_width;
  config.window.min_height = window.min_height;
  config.window.center = window.center;
  config.window.background_color = window.background_color;
  config.window.start_path = "/" + window.address;
  // The window shows the application icon, the same picture the page uses.
  if (context.assets.find("/brand/app-icon.svg") != nullptr) config.window.icon_path = "/brand/app-icon.svg";
  config.content_security_policy = app.csp;
  const AssetTable* assets = &context.assets;
  config.load_asset = [assets](std::string_view path) -> std::optional<ServedAsset> {
    // The entry supplies the MIME type; get() then looks the path up again to unpack the bytes. An
    // unknown path and a broken stream both give no asset.
    const AssetEntry* entry = assets->find(path);
    if (entry == nullptr) return std::nullopt;
    auto bytes = assets->get(path);
    if (!bytes) return std::nullopt;
    return ServedAsset{std::move(*bytes), std::string(entry->mime_type)};
  };
  // The shell asks only for calls from its own pages, so the content is local.
  config.plugin_allowed = [&context](std::string_view key, std::string_view label) {
    return shell_command_allowed(context, key, label, true);
  };
  config.data_dir = folders.data;
  config.cache_dir = folders.cache;
  config.argv = std::move(argv);
  config.update_endpoint = app.updater.endpoints.empty() ? std::string() : app.updater.endpoints.front();
  config.update_pubkey = app.updater.pubkey;
  config.allow_automation = allow_automation;
  return config;
}

namespace {
// Carries the input to the thread and the result back. The result is optional because AppContext
// has no default constructor: its AssetTable needs entries.
struct ContextJob {
  AssetTable assets;
  std::optional<AppContext> result;
};
}  // namespace

AppContext build_app_context_on_large_stack(AssetTable assets) {
  ContextJob job{assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 8 × 1,048,576 = 8,388,608 bytes.
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* job = static_cast<ContextJob*>(data);
        job->result.emplace(build_app_context(job->assets));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  // The thread works on `job` in this stack frame, so it must have ended before the result is
  // moved out and the frame goes away.
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace vantora
