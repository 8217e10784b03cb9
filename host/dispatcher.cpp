#include "host/dispatcher.hpp"

#include <algorithm>
#include <utility>

namespace vantora {

namespace {

// Dispatcher order.
const std::vector<std::string_view> kCommandNames = {
    "get_snapshot",           "start_operation",          "cancel_remaining",
    "exit_after_current",     "clear_history",            "scan_tools",
    "system_info",            "check_updates",            "get_update_status",
    "get_package_versions",   "start_version_installation", "get_background_settings",
    "set_background_settings", "request_background_check", "test_notification",
    "open_catalog_link",
};

const std::vector<std::string_view> kAsyncNames = {
    "scan_tools",        "system_info",          "check_updates",
    "start_operation",   "test_notification",    "get_package_versions",
    "start_version_installation",
};

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const std::vector<std::string_view>& command_names() { return kCommandNames; }

bool is_async_command(std::string_view name) { return contains(kAsyncNames, name); }

std::string command_unavailable_error(std::string_view command) {
  return "`" + std::string(command) + "` komutu bu sürümde kullanılamıyor.";
}

std::string command_not_queued_error(std::string_view command, std::string_view reason) {
  return "`" + std::string(command) + "` komutu şu anda sıraya alınamadı (" + std::string(reason) +
         "). Biraz sonra yeniden dene.";
}

std::string state_not_ready_error(std::string_view command) {
  return "`" + std::string(command) + "` komutu yanıtlanamadı: uygulama durumu henüz hazır değil.";
}

Dispatcher::Dispatcher(HostApp& app, AsyncPool& pool, CommandBodies bodies)
    : app_(app), pool_(pool), bodies_(std::move(bodies)) {}

bool Dispatcher::invoke(CommandRequest request) {
  // Exact, whole-name comparison: no case folding, no trimming, no prefixes.
  if (!contains(kCommandNames, request.name)) return false;
  if (is_async_command(request.name)) {
    // The task owns the request; nobody keeps or waits for it. A call the pool cannot take is answered
    // here, so the page never waits for a reply that cannot come.
    std::shared_ptr<CommandReply> reply = request.reply;
    std::string name = request.name;
    Status queued = pool_.submit(name, [this, request = std::move(request)] { run_async(request); });
    if (!queued.ok()) reply->reply_error(command_not_queued_error(name, queued.error()));
  } else {
    run_sync(request);
  }
  return true;
}

void reply_with(CommandReply& channel, const Result<std::string>& text) {
  if (text.ok()) {
    channel.reply_ok(text.value());
  } else {
    channel.reply_error(text.error());
  }
}

void reply_with(CommandReply& channel, const Status& status) {
  if (status.ok()) {
    channel.reply_ok("null");
  } else {
    channel.reply_error(status.error());
  }
}

}  // namespace vantora
