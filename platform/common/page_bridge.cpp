// The page bridge; see platform/page_bridge.hpp.
#include "platform/page_bridge.hpp"

#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/page_protocol.hpp"

namespace vantora {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
// Begins with kPluginPrefix too, so updater calls also go through on_plugin_call and its
// permission check.
constexpr std::string_view kUpdaterPrefix = "plugin:updater|";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Turns a plain text into a quoted, escaped JSON string; dump() throws on text that is not UTF-8.
std::string json_text(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace

// Runs when the last shared owner lets go, so a handler may keep the reply and answer after
// on_message has returned.
PageCallReply::~PageCallReply() {
  // Never left hanging: a call nobody answered rejects.
  if (!answered_.load()) sender_->send(page_reply_error("Komut yanıtsız kaldı."));
}

// The text is checked as JSON first, and a bad one reaches the page as an error.
void PageCallReply::reply_ok(std::string json_text) { send(page_reply_ok(json_text)); }

// Skips that check, so the caller must pass valid JSON.
void PageCallReply::reply_own_json(std::string json_text) { send(page_reply_own_json(json_text)); }

void PageCallReply::reply_error(std::string text) { send(page_reply_error(text)); }

void PageCallReply::send(std::string envelope) {
  // The exchange lets exactly one caller through even when two answer at once; later answers are
  // dropped without a sign.
  if (answered_.exchange(true)) return;
  sender_->send(std::move(envelope));
}

PageBridge::PageBridge(const ShellConfig& config, const ShellCallbacks& callbacks, PageHost& host,
                       std::string invoke_key)
    : config_(config), callbacks_(callbacks), host_(host), invoke_key_(std::move(invoke_key)) {}

std::string PageBridge::bridge_script() const { return page_bridge_script(invoke_key_); }

std::string PageBridge::shim_script() const { return page_shim_script(); }

bool PageBridge::allows_navigation(std::string_view uri) { return is_app_page_uri(uri); }

void PageBridge::on_message(std::optional<std::string_view> text, std::string_view page_uri,
                            std::unique_ptr<PageReplySender> sender) {
  // Shared because the request carries the reply into the handler while this function may still
  // need it for its own refusal.
  auto reply = std::make_shared<PageCallReply>(std::move(sender));
  if (!text) return reply->reply_error("Komut reddedildi: geçersiz ileti.");
  Result<PageMessage> message = read_page_message(*text, invoke_key_, page_uri);
  if (!message) return reply->reply_error(message.error());
  CommandRequest request{std::move(message->cmd), std::move(message->args), reply};
  if (starts_with(request.name, kPluginPrefix)) return on_plugin_call(std::move(request));
  // Copied before the request is moved away, since the failure text below needs the name.
  const std::string name = request.name;
  const bool handled = callbacks_.on_command && callbacks_.on_command(std::move(request));
  // If a handler answered and still returned false, this second reply is dropped by send().
  if (!handled) reply->reply_error("Komut bulunamadı: " + name);
}

void PageBridge::on_plugin_call(CommandRequest request) {
  const std::string name = request.name;
  const std::shared_ptr<CommandReply> reply = request.reply;
  // With no permission callback set, every plugin call is refused.
  if (!config_.plugin_allowed || !config_.plugin_allowed(name, config_.window.label)) {
    return reply->reply_error("Komuta izin verilmiyor: " + name);
  }
  if (name == "plugin:app|version") return reply->reply_ok(json_text(config_.app_version));
  if (name == "plugin:app|name") return reply->reply_ok(json_text(config_.app_name));
  if (name == "plugin:app|identifier") return reply->reply_ok(json_text(config_.app_id));
  // The host may decline an updater call by returning false; the request then goes on to the
  // general plugin handler below.
  if (starts_with(name, kUpdaterPrefix) && host_.handle_update_call(request)) return;
  if (name == "plugin:process|restart") {
    // A failure here stops the restart and its text goes to the page.
    if (callbacks_.before_install_or_restart) {
      if (Status allowed = callbacks_.before_install_or_restart(); !allowed) return reply->reply_error(allowed.error());
    }
    // Returns only when the new start could not replace this process.
    return reply->reply_error("Yeniden başlatılamadı: " + host_.restart_in_place());
  }
  // A missing callback counts as not handled, so the page gets an answer either way.
  const bool handled = callbacks_.on_plugin_command && callbacks_.on_plugin_command(std::move(request));
  if (!handled) reply->reply_error("Komut bulunamadı: " + name);
}

void deliver_page_event(PageHost& host, std::string_view event, std::string_view payload_json) {
  // A payload that is not JSON loses only this event: it is logged and the page is not touched.
  Result<std::string> script = event_dispatch_script(event, payload_json);
  if (!script) {
    std::fprintf(stderr, "vantora: event %s dropped: %s\n", std::string(event).c_str(), script.error().c_str());
    return;
  }
  host.evaluate_script(std::move(*script));
}

}  // namespace vantora
