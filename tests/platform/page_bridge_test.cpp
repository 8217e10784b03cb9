// The page bridge without a web view: what reaches the program, what the bridge answers itself, and that
// every call gets exactly one reply envelope.
#include "platform/page_bridge.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/page_protocol.hpp"

namespace vantora {
namespace {

using nlohmann::json;

// Thirty-two lowercase hex digits, the same shape new_invoke_key() is tested for. The fixture
// builds its bridge with this key and call() puts it in each message, so a test that needs a bad
// or missing key writes its message by hand and uses send().
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kPage = "vantora://localhost/index.html";

// The envelopes a web view was handed for its calls, kept past the sender's end.
struct Sent {
  std::mutex mutex;
  std::vector<std::string> envelopes;
  // Raised by the sender's destructor, so 1 means the sender is gone and nothing can answer
  // through it any more.
  int released = 0;
};

class RecordingSender final : public PageReplySender {
 public:
  // Ownership of the sender passes to the bridge, which may destroy it before the test looks at
  // the result. The shared record keeps the envelopes readable after that.
  explicit RecordingSender(std::shared_ptr<Sent> sent) : sent_(std::move(sent)) {}
  ~RecordingSender() override {
    std::lock_guard lock(sent_->mutex);
    ++sent_->released;
  }
  void send(std::string envelope) override {
    std::lock_guard lock(sent_->mutex);
    sent_->envelopes.push_back(std::move(envelope));
  }

 private:
  std::shared_ptr<Sent> sent_;
};

class FakePageHost final : public PageHost {
 public:
  void evaluate_script(std::string script) override { scripts.push_back(std::move(script)); }
  // An exec that succeeds does not return, so a returned text stands for a failed restart. The
  // bridge is expected to put this text into its error reply.
  std::string restart_in_place() override {
    ++restarts;
    return "Permission denied";
  }
  // The name is recorded before the decision, so a test can tell calls that were offered from
  // calls that were taken. Returning false leaves the reply untouched, and the bridge then offers
  // the call to on_plugin_command.
  bool handle_update_call(const CommandRequest& request) override {
    update_calls.push_back(request.name);
    if (request.name != "plugin:updater|check") return false;
    request.reply->reply_ok("null");
    return true;
  }

  std::vector<std::string> scripts;
  std::vector<std::string> update_calls;
  int restarts = 0;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  // bridge_ already exists when this body runs, and tests set callbacks_ and config_ later still.
  // They rely on the bridge seeing those changes at its next call.
  PageBridgeTest() {
    config_.app_id = "com.kestro.desktop";
    config_.app_name = "Vantora";
    config_.app_version = "0.1.0";
    // The key is the full command name, such as "plugin:app|version". One name is denied here so
    // that a test can see a refusal by permission.
    config_.plugin_allowed = [](std::string_view key, std::string_view label) {
      return label == "main" && key != "plugin:process|exit";
    };
  }

  // Sends one message as the bridge script posts it and returns every envelope the call was answered with.
  std::vector<std::string> send(std::optional<std::string> text, std::string_view page = kPage) {
    auto sent = std::make_shared<Sent>();
    bridge_.on_message(text, page, std::make_unique<RecordingSender>(sent));
    std::lock_guard lock(sent->mutex);
    // Holds only for calls settled before on_message() returns. A test whose handler keeps the
    // reply must call on_message() itself.
    EXPECT_EQ(sent->released, 1) << "a call's sender must be released once it is answered";
    return sent->envelopes;
  }
  std::vector<std::string> call(const std::string& cmd, json args = json::object()) {
    return send(json{{"key", kKey}, {"cmd", cmd}, {"args", args}}.dump());
  }
  static std::string ok(std::string_view value) { return page_reply_ok(value); }
  static std::string error(std::string_view text) { return page_reply_error(text); }

  ShellConfig config_;
  ShellCallbacks callbacks_;
  FakePageHost host_;
  // Declared last because members are initialised in order and destroyed in reverse: the config,
  // callbacks and host exist before the bridge and outlive it.
  PageBridge bridge_{config_, callbacks_, host_, std::string(kKey)};
};

TEST_F(PageBridgeTest, ProgramCommandsReachTheHostWithTheirParsedArguments) {
  std::vector<std::string> names;
  callbacks_.on_command = [&](CommandRequest request) {
    names.push_back(request.name);
    if (request.name != "get_snapshot") return false;
    // A missing member gives a null pointer, which the handler answers with "null". The text 1-2
    // goes through json().dump() to become the quoted JSON string "1-2".
    const json_read::Node* since = json_read::find_member(request.args, "since");
    request.reply->reply_ok(since != nullptr ? json(since->text).dump() : "null");
    return true;
  };
  EXPECT_EQ(call("get_snapshot", {{"since", "1-2"}}), std::vector<std::string>{ok(R"("1-2")")});
  // Written by hand because call() sends an args object even when it is empty; here args is left
  // out altogether and the handler must still be able to search it.
  EXPECT_EQ(send(R"({"key":")" + std::string(kKey) + R"(","cmd":"get_snapshot"})"), std::vector<std::string>{ok("null")});
  EXPECT_EQ(call("no_such_command"), std::vector<std::string>{error("Komut bulunamadı: no_such_command")});
  // The unknown command is in the list too: the program is asked first, and its false is what
  // becomes the "not found" reply.
  EXPECT_EQ(names, (std::vector<std::string>{"get_snapshot", "get_snapshot", "no_such_command"}));

  callbacks_.on_command = nullptr;
  EXPECT_EQ(call("get_snapshot"), std::vector<std::string>{error("Komut bulunamadı: get_snapshot")});
}

TEST_F(PageBridgeTest, RefusedMessagesNeverReachTheProgram) {
  int reached = 0;
  // Counts the call and claims it, since ++reached is above zero from the first call on.
  callbacks_.on_command = [&](CommandRequest) { return ++reached > 0; };
  callbacks_.on_plugin_command = [&](CommandRequest) { return ++reached > 0; };
  const std::string keyed = R"({"key":")" + std::string(kKey) + R"(","cmd":"get_snapshot"})";
  struct Case {
    const char* label;
    std::optional<std::string> text;
    std::string page;
    const char* refusal;
  };
  // Each row spoils one thing. The last one shows that the key is checked before plugin calls are
  // handled: the bridge answers plugin:app|version without the program, so the count alone would
  // not reveal a leak and the refusal text has to match as well.
  const Case cases[] = {
      {"not a text", std::nullopt, std::string(kPage), "Komut reddedildi: geçersiz ileti."},
      {"not JSON", "get_snapshot", std::string(kPage), "Komut reddedildi: geçersiz ileti."},
      {"wrong key", R"({"key":"x","cmd":"get_snapshot"})", std::string(kPage),
       "Komut reddedildi: çağrı anahtarı geçersiz."},
      {"foreign page", keyed, "https://evil.example/",
       "Komut reddedildi: çağrı uygulamanın kendi sayfasından gelmedi."},
      {"plugin call with the wrong key", R"({"key":"x","cmd":"plugin:app|version"})", std::string(kPage),
       "Komut reddedildi: çağrı anahtarı geçersiz."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> replies = send(c.text, c.page);
    ASSERT_EQ(replies.size(), 1u);
    json reply = json::parse(replies[0]);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], c.refusal);
  }
  EXPECT_EQ(reached, 0);
}

TEST_F(PageBridgeTest, EveryCallGetsExactlyOneReply) {
  std::shared_ptr<CommandReply> kept;
  // Each name is one way to treat a reply: the first answer wins over later ones, text that is not
  // JSON turns into an error, and a reply let go unanswered gets an error of its own.
  callbacks_.on_command = [&](CommandRequest request) {
    if (request.name == "twice") {
      request.reply->reply_ok("1");
      request.reply->reply_error("later");
    } else if (request.name == "kept") {
      kept = request.reply;
    } else if (request.name == "broken") {
      request.reply->reply_ok("{not json");
    } else if (request.name == "own") {
      request.reply->reply_own_json(R"(["ğ"])");
      request.reply->reply_ok("3");
    }
    return true;  // "dropped" is taken and never answered
  };
  EXPECT_EQ(call("twice"), std::vector<std::string>{ok("1")});
  EXPECT_EQ(call("dropped"), std::vector<std::string>{error("Komut yanıtsız kaldı.")});
  EXPECT_EQ(call("broken"), std::vector<std::string>{error("Yanıt geçerli JSON değil.")});
  EXPECT_EQ(call("own"), std::vector<std::string>{page_reply_own_json(R"(["ğ"])")});

  // A reply kept by the program is answered whenever it answers, and only then released.
  auto sent = std::make_shared<Sent>();
  // Goes around send(), which expects the sender to be released on return; here the handler still
  // holds the reply.
  bridge_.on_message(json{{"key", kKey}, {"cmd", "kept"}}.dump(), kPage, std::make_unique<RecordingSender>(sent));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(sent->envelopes.empty());
  kept->reply_ok("2");
  // The handler captured kept by reference, so this drops the last handle the test holds, and the
  // release can be checked below.
  kept.reset();
  EXPECT_EQ(sent->envelopes, std::vector<std::string>{ok("2")});
  EXPECT_EQ(sent->released, 1);
}

TEST_F(PageBridgeTest, PluginCallsAreAnsweredByTheBridgeOrRoutedToTheShell) {
  std::vector<std::string> to_program;
  callbacks_.on_plugin_command = [&](CommandRequest request) {
    to_program.push_back(request.name);
    if (request.name != "plugin:resources|close") return false;
    request.reply->reply_ok("null");
    return true;
  };
  struct Case {
    std::string cmd;
    std::string reply;
  };
  // The app calls are answered from config_, updater calls go to the host first, and the rest go
  // to the program. plugin:process|exit is stopped by the permission check before either is asked.
  const Case cases[] = {
      {"plugin:app|version", ok(R"("0.1.0")")},
      {"plugin:app|name", ok(R"("Vantora")")},
      {"plugin:app|identifier", ok(R"("com.kestro.desktop")")},
      {"plugin:updater|check", ok("null")},
      {"plugin:updater|unknown", error("Komut bulunamadı: plugin:updater|unknown")},
      {"plugin:resources|close", ok("null")},
      {"plugin:event|listen", error("Komut bulunamadı: plugin:event|listen")},
      {"plugin:process|exit", error("Komuta izin verilmiyor: plugin:process|exit")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(call(c.cmd), std::vector<std::string>{c.reply});
  }
  // plugin:updater|unknown stands in both lists because the host declined it and the program was
  // asked next.
  EXPECT_EQ(host_.update_calls, (std::vector<std::string>{"plugin:updater|check", "plugin:updater|unknown"}));
  EXPECT_EQ(to_program, (std::vector<std::string>{"plugin:updater|unknown", "plugin:resources|close",
                                                  "plugin:event|listen"}));

  // Without a permission table no plugin call is allowed.
  config_.plugin_allowed = nullptr;
  // The same call succeeded above, so the permission check also covers what the bridge answers
  // itself.
  EXPECT_EQ(call("plugin:app|version"), std::vector<std::string>{error("Komuta izin verilmiyor: plugin:app|version")});
}

TEST_F(PageBridgeTest, RestartIsAskedFirstAndAFailedExecIsTheReply) {
  Status allowed = Error{"Bir işlem sürerken uygulama güncellenemez veya yeniden başlatılamaz."};
  // Captures by reference, so assigning to allowed below changes the next answer without a new
  // callback.
  callbacks_.before_install_or_restart = [&] { return allowed; };
  EXPECT_EQ(call("plugin:process|restart"), std::vector<std::string>{error(allowed.error())});
  EXPECT_EQ(host_.restarts, 0);

  allowed = Status{};
  EXPECT_EQ(call("plugin:process|restart"),
            std::vector<std::string>{error("Yeniden başlatılamadı: Permission denied")});
  EXPECT_EQ(host_.restarts, 1);
}

TEST_F(PageBridgeTest, NavigationStaysOnTheAppsOriginAndEventsCarryOnlyJson) {
  EXPECT_TRUE(PageBridge::allows_navigation("vantora://localhost/index.html#/updates"));
  for (const char* uri : {"https://example.com/", "vantora://localhost.evil/", "file:///etc/passwd", ""}) {
    EXPECT_FALSE(PageBridge::allows_navigation(uri)) << uri;
  }

  deliver_page_event(host_, "updates-changed", R"({"checking":true})");
  deliver_page_event(host_, "storage-error", "not json");
  // Two events were delivered but one script ran: the payload that is not JSON never reaches the
  // host.
  ASSERT_EQ(host_.scripts.size(), 1u);
  EXPECT_EQ(host_.scripts[0], event_dispatch_script("updates-changed", R"({"checking":true})").value());

  EXPECT_NE(bridge_.bridge_script().find(std::string(kKey)), std::string::npos);
  EXPECT_EQ(bridge_.shim_script().find(std::string(kKey)), std::string::npos);
}

}  // namespace
}  // namespace vantora
