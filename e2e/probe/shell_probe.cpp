// A stand-in program around the desktop shell for the real-window tests: page calls that echo, fail,
// emit events from other threads, count what arrived and exit, so the shell is tested on its own.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/asset_table.hpp"
#include "platform/shell.hpp"

namespace vantora {
AssetTable e2e_probe_assets();
}

namespace {

// The call's arguments as the probe echoes and reads them.
nlohmann::json to_json(const vantora::json_read::Node& node) {
  using Kind = vantora::json_read::Node::Kind;
  switch (node.kind) {
    case Kind::null: return nullptr;
    case Kind::boolean: return node.boolean;
    case Kind::integer: return node.integer;
    case Kind::unsigned_integer: return node.unsigned_integer;
    case Kind::floating: return node.floating;
    case Kind::string: return node.text;
    case Kind::array: {
      // Made an array up front: a default json is null, so an empty list would come back as null
      // instead of [].
      nlohmann::json items = nlohmann::json::array();
      for (const auto& item : node.items) items.push_back(to_json(item));
      return items;
    }
    case Kind::object: {
      nlohmann::json members = nlohmann::json::object();
      // A repeated name keeps its last value, and the default json sorts its keys, so an echo may
      // order them differently from the call.
      for (const auto& member : node.members) members[member.name] = to_json(member.value);
      return members;
    }
  }
  return nullptr;
}

// One call in a form that can be copied into another thread; the shared reply stays alive there
// after the handler has returned.
struct ProbeCall {
  std::string name;
  nlohmann::json args;
  std::shared_ptr<vantora::CommandReply> reply;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vantora;
  using nlohmann::json;
  std::vector<std::string> args(argv, argv + argc);
  bool automation = false;
  for (const auto& arg : args) automation = automation || arg == "--automation";

  auto folders = resolve_app_folders("com.kestro.desktop.probe");
  if (!folders) {
    std::fprintf(stderr, "%s\n", folders.error().c_str());
    _exit(1);
  }
  // Static, so the load_asset lambda below can use it without a capture.
  static AssetTable assets = e2e_probe_assets();

  ShellConfig config;
  config.app_id = "com.kestro.desktop.probe";
  config.app_name = "Vantora Probe";
  config.app_version = "9.8.7";
  config.window.title = "Probe";
  config.window.width = 1100;
  config.window.height = 760;
  config.content_security_policy = "default-src 'self'; script-src 'self'; frame-src 'none'";
  config.load_asset = [](std::string_view path) -> std::optional<ServedAsset> {
    const AssetEntry* entry = assets.find(path);
    auto bytes = assets.get(path);
    if (entry == nullptr || !bytes) return std::nullopt;
    return ServedAsset{std::move(*bytes), std::string(entry->mime_type)};
  };
  config.plugin_allowed = [](std::string_view key, std::string_view label) {
    // 15 is the length of "plugin:updater|", so for "main" every key with that prefix passes, such
    // as "plugin:updater|check"; other labels get nothing.
    return label == "main" && (key == "plugin:app|version" || key == "plugin:resources|close" ||
                               key.substr(0, 15) == "plugin:updater|");
  };
  // The tests point the updater at a feed of their own.
  if (const char* feed = std::getenv("PROBE_UPDATE_ENDPOINT")) config.update_endpoint = feed;
  if (const char* key = std::getenv("PROBE_UPDATE_PUBKEY")) config.update_pubkey = key;
  config.data_dir = folders->data;
  config.cache_dir = folders->cache;
  config.argv = args;
  config.allow_automation = automation;

  auto shell = make_desktop_shell();
  std::atomic<int> commands{0};
  std::atomic<bool> close_allowed{true};
  std::mutex handed_mutex;
  json handed_over = json::array();

  ShellCallbacks callbacks;
  callbacks.on_setup = [] { return Status{}; };
  callbacks.on_command = [&](CommandRequest call) {
    // Counted before the name is looked at, so unknown calls count and probe_count includes
    // itself: as the first call it answers 1.
    ++commands;
    ProbeCall request{std::move(call.name), to_json(call.args), std::move(call.reply)};
    const std::string& name = request.name;
    if (name == "probe_echo") {
      request.reply->reply_ok(request.args.dump());
    } else if (name == "probe_fail") {
      request.reply->reply_error(request.args.value("text", ""));
    } else if (name == "probe_count") {
      request.reply->reply_ok(std::to_string(commands.load()));
    } else if (name == "probe_emit") {
      // From another thread, as the scheduler and the runner do.
      std::thread([&shell, request] {
        // `request` is captured by value because the handler's own one may be gone by then. The
        // event is emitted before the reply, so a page that has its answer knows the emit call was
        // made.
        shell->emit(request.args.value("event", ""), request.args.value("payload", json(nullptr)).dump());
        request.reply->reply_ok("null");
      }).detach();
    } else if (name == "probe_set_close_allowed") {
      close_allowed = request.args.value("allowed", true);
      request.reply->reply_ok("null");
    } else if (name == "probe_handed_over") {
      // The same lock as in on_second_instance, so the list is not dumped while an entry is being
      // added.
      std::lock_guard lock(handed_mutex);
      request.reply->reply_ok(handed_over.dump());
    } else if (name == "probe_exit") {
      // Answered before the exit is asked for, so the reply does not have to race the shutdown.
      request.reply->reply_ok("null");
      shell->request_exit(request.args.value("code", 0));
    } else {
      return false;
    }
    return true;
  };
  callbacks.on_plugin_command = [](CommandRequest request) {
    // Permission alone gives no answer: of the keys let through by plugin_allowed only this one is
    // handled here, the rest are returned as not handled.
    if (request.name != "plugin:resources|close") return false;
    request.reply->reply_ok("null");
    return true;
  };
  callbacks.on_window_close_request = [&] {
    if (close_allowed) return true;
    shell->emit("close-requested", "null");
    return false;
  };
  callbacks.on_second_instance = [&](std::vector<std::string> argv, std::string cwd) {
    std::lock_guard lock(handed_mutex);
    // Adds an object such as {"argv":["probe"],"cwd":"/tmp"}; probe_handed_over returns them in
    // the order they were added.
    handed_over.push_back(json{{"argv", argv}, {"cwd", cwd}});
  };
  int code = shell->run(config, std::move(callbacks));
  std::fflush(stderr);
  // _exit runs no destructors, so detached probe_emit threads that still refer to `shell` keep a
  // live object to the end; it need not flush stdio either, hence the flush above.
  _exit(code);
}
