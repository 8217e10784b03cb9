#pragma once
// The page bridge: what passes between the page and the program, whatever web view shows the page. It
// reads each page message (platform/page_protocol.hpp), hands the program's commands to the host, answers
// the shell's own plugin calls (the app queries, the self-update calls, restart), sees that every call
// gets exactly one reply, and turns events into the script that hands them to the page.
//
// A shell supplies only primitives: the web view's channel back to one call (PageReplySender), running a
// script in the page, replacing the process for a restart and its updater (PageHost); it injects the two
// scripts and refuses the navigations `allows_navigation` refuses.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.hpp"

namespace vantora {

// What a shell does for its bridge.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // Runs a script in the page's own world. Any thread: queued for the main thread, dropped without a page.
  virtual void evaluate_script(std::string script) = 0;
  // Replaces the process with a new start of the program on the same command line. Returns only when that
  // failed, with the system's text.
  virtual std::string restart_in_place() = 0;
  // A self-update call ("plugin:updater|…"), answered through its reply; false when the shell has no
  // updater or the updater does not know the call.
  virtual bool handle_update_call(const CommandRequest& request) = 0;
};

// The web view's channel back to one page call.
class PageReplySender {
 public:
  // May run on any thread.
  virtual ~PageReplySender() = default;
  // Hands the page one reply envelope (page_reply_ok, page_reply_error). Called at most once, any thread.
  virtual void send(std::string envelope) = 0;
};

// One page call's reply. The first reply counts and later ones are ignored; a call dropped without a reply
// rejects with "Komut yanıtsız kaldı.", so the page never waits for an answer that cannot come.
class PageCallReply final : public CommandReply {
 public:
  explicit PageCallReply(std::unique_ptr<PageReplySender> sender) : sender_(std::move(sender)) {}
  ~PageCallReply() override;

  void reply_ok(std::string json_text) override;
  void reply_own_json(std::string json_text) override;
  void reply_error(std::string text) override;

 private:
  void send(std::string envelope);

  std::unique_ptr<PageReplySender> sender_;
  std::atomic<bool> answered_{false};
};

class PageBridge {
 public:
  // `config`, `callbacks` and `host` must outlive the bridge; `invoke_key` is this start's fresh key.
  PageBridge(const ShellConfig& config, const ShellCallbacks& callbacks, PageHost& host, std::string invoke_key);

  // The two scripts a web view injects at document start into the top frame of the app's pages: the
  // bridge, in an isolated world of its own (kPageBridgeWorld), the only world with the message handler
  // (kPageMessageHandler) and the only holder of the key; and the key-less shim in the page's world.
  std::string bridge_script() const;
  std::string shim_script() const;

  // One message from the bridge's world, on the main thread: `text` is nothing when the message was not a
  // string, `page_uri` the address the web view shows. The call is answered through `sender`, exactly once.
  void on_message(std::optional<std::string_view> text, std::string_view page_uri,
                  std::unique_ptr<PageReplySender> sender);

  // Whether the web view may go to this address: the page never leaves its own origin, links to the
  // outside go through the program.
  static bool allows_navigation(std::string_view uri);

 private:
  void on_plugin_call(CommandRequest request);

  const ShellConfig& config_;
  const ShellCallbacks& callbacks_;
  PageHost& host_;
  const std::string invoke_key_;
};

// Hands an event to the page's listeners through `host` (any thread). A payload that is not JSON is
// dropped with a line on standard error.
void deliver_page_event(PageHost& host, std::string_view event, std::string_view payload_json);

}  // namespace vantora
