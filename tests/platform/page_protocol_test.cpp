#include "platform/page_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vantora {
namespace {

using nlohmann::json;

TEST(PageProtocol, AssetPathOnlyForTheAppOrigin) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"vantora://localhost/index.html", "/index.html"},
      {"vantora://localhost/", "/index.html"},
      {"vantora://localhost/assets/index.js?v=3#top", "/assets/index.js"},
      {"vantora://localhost/licenses/A.txt#x", "/licenses/A.txt"},
      {"vantora://localhost", std::nullopt},
      {"vantora://localhost.evil/index.html", std::nullopt},
      {"vantora://localhostx/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(asset_path_from_uri(c.uri), c.path);
    EXPECT_EQ(is_app_page_uri(c.uri), c.path.has_value());
  }
}

TEST(PageProtocol, MessagesNeedTheKeyAndTheAppPage) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string page = "vantora://localhost/index.html";
  struct Case {
    const char* label;
    std::string text;
    std::string page_uri;
    bool accepted;
  };
  const Case cases[] = {
      {"well formed", R"({"key":")" + key + R"(","cmd":"get_snapshot","args":{"a":1}})", page, true},
      {"args left out", R"({"key":")" + key + R"(","cmd":"get_snapshot"})", page, true},
      {"args null", R"({"key":")" + key + R"(","cmd":"get_snapshot","args":null})", page, true},
      {"no key", R"({"cmd":"get_snapshot","args":{}})", page, false},
      {"wrong key", R"({"key":"1123456789abcdef0123456789abcdef","cmd":"x"})", page, false},
      {"key prefix", R"({"key":"0123456789abcdef","cmd":"x"})", page, false},
      {"empty key", R"({"key":"","cmd":"x"})", page, false},
      {"key not text", R"({"key":12,"cmd":"x"})", page, false},
      // The bridge puts the key first: a key of the page's own comes later and is the one that counts.
      {"key given again", R"({"key":")" + key + R"(","key":"x","cmd":"get_snapshot"})", page, false},
      {"foreign page", R"({"key":")" + key + R"(","cmd":"get_snapshot"})", "https://evil.example/", false},
      {"no page yet", R"({"key":")" + key + R"(","cmd":"get_snapshot"})", "", false},
      {"not json", "get_snapshot", page, false},
      {"not an object", "[1,2]", page, false},
      {"no command", R"({"key":")" + key + R"("})", page, false},
      {"empty command", R"({"key":")" + key + R"(","cmd":""})", page, false},
      {"args an array", R"({"key":")" + key + R"(","cmd":"x","args":[1]})", page, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto message = read_page_message(c.text, key, c.page_uri);
    EXPECT_EQ(message.ok(), c.accepted) << (message.ok() ? "" : message.error());
    if (message.ok()) {
      EXPECT_EQ(message->cmd, "get_snapshot");
      EXPECT_EQ(message->args.kind, json_read::Node::Kind::object);
    }
  }
  auto full = read_page_message(cases[0].text, key, page);
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(full->args.members.size(), 1u);
  EXPECT_EQ(full->args.members[0].name, "a");
  EXPECT_EQ(full->args.members[0].value.kind, json_read::Node::Kind::unsigned_integer);
  EXPECT_EQ(full->args.members[0].value.unsigned_integer, 1u);
}

// Messages nested deeper than the strict reader goes, or larger than the limit, never reach a parser or
// a command: a 100,000-deep argument used to overflow the stack where the arguments are read.
TEST(PageProtocol, DeepOrHugeMessagesAreRefusedBeforeParsing) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string page = "vantora://localhost/index.html";
  const auto message = [&](const std::string& args) {
    return R"({"key":")" + key + R"(","cmd":"open_catalog_link","args":)" + args + "}";
  };
  // The message object and `args` are two levels; the arrays inside add the rest.
  const auto nested = [](std::size_t arrays) {
    return R"({"toolId":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  const std::string envelope = message(R"({"toolId":""})");
  const auto padded = [&](std::size_t total) {
    return message(R"({"toolId":")" + std::string(total - envelope.size(), 'x') + R"("})");
  };
  struct Case {
    const char* label;
    std::string text;
    const char* refusal;  // a word of the refusal, or nullptr when accepted
  };
  const Case cases[] = {
      {"100,000 deep", message(nested(100000)), "derin"},
      {"one level too deep", message(nested(max_page_message_depth - 1)), "derin"},
      {"as deep as allowed", message(nested(max_page_message_depth - 2)), nullptr},
      {"brackets inside a text do not count", message(R"({"toolId":")" + std::string(1000, '[') + R"(\"{{"})"),
       nullptr},
      {"exactly the size limit", padded(max_page_message_bytes), nullptr},
      {"one byte over the size limit", padded(max_page_message_bytes + 1), "büyük"},
      {"a 20 MB argument", padded(20 << 20), "büyük"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = read_page_message(c.text, key, page);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(read.ok()) << read.error();
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_NE(read.error().find(c.refusal), std::string::npos) << read.error();
      EXPECT_EQ(read.error().rfind("Komut reddedildi: ", 0), 0u) << read.error();
    }
  }
}

TEST(PageProtocol, RepliesAreEnvelopesThePageCanParse) {
  EXPECT_EQ(json::parse(page_reply_ok(R"({"jobs":[]})")), json({{"ok", true}, {"value", {{"jobs", json::array()}}}}));
  EXPECT_EQ(json::parse(page_reply_ok("null")), json({{"ok", true}, {"value", nullptr}}));
  // A reply that is not JSON must not reach the page as script-breaking text.
  auto broken = json::parse(page_reply_ok("{\"a\":"));
  EXPECT_EQ(broken["ok"], false);
  auto error = json::parse(page_reply_error("Geçmiş kaydedilemedi: \"disk\" dolu"));
  EXPECT_EQ(error, json({{"ok", false}, {"error", "Geçmiş kaydedilemedi: \"disk\" dolu"}}));
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Values travel in ASCII and mean what they meant: every character past ASCII, from two bytes to four,
// as escapes inside the strings it stood in.
TEST(PageProtocol, ReplyValuesTravelInAsciiUnchanged) {
  const json value = {{"message", "Kurulum doğrulandı. İĞÜŞÖÇ ığüşöç"},
                      {"logs", {"\u00c2\u20ac \xc2\x80 \xef\xbf\xbf \xed\x9f\xbf \xee\x80\x80", "\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
                                "ascii \"quoted\" \\ \x1b \x7f", ""}},
                      {"ünlü anahtar", nullptr}};
  const std::string text = value.dump();
  for (const std::string& reply : {page_reply_ok(text), page_reply_own_json(text)}) {
    EXPECT_TRUE(is_ascii(reply)) << reply;
    EXPECT_EQ(json::parse(reply), json({{"ok", true}, {"value", value}}));
  }
  EXPECT_EQ(page_reply_own_json(R"({"a":"ç😀"})"), R"({"ok":true,"value":{"a":"\u00e7\ud83d\ude00"}})");
  EXPECT_EQ(page_reply_own_json("[1,2]"), R"({"ok":true,"value":[1,2]})");
}

// The program's own JSON is not parsed again; a byte that is not UTF-8 still reaches the page as U+FFFD,
// never as a byte the web view would have to guess at.
TEST(PageProtocol, OwnJsonIsSentWithoutACheckAndBrokenBytesBecomeReplacements) {
  for (const char* broken : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe2\x82", "\xff"}) {
    SCOPED_TRACE(broken);
    const std::string reply = page_reply_own_json(std::string("\"a") + broken + "b\"");
    EXPECT_TRUE(is_ascii(reply)) << reply;
    const json parsed = json::parse(reply);
    const std::string shown = parsed["value"].get<std::string>();
    EXPECT_EQ(shown.front(), 'a');
    EXPECT_EQ(shown.back(), 'b');
    EXPECT_NE(shown.find("\xef\xbf\xbd"), std::string::npos) << shown;
  }
  EXPECT_EQ(page_reply_own_json("{\"a\":"), R"({"ok":true,"value":{"a":})");
}

TEST(PageProtocol, EventScriptCarriesOnlyJson) {
  auto script = event_dispatch_script("updates-changed", R"({"checking":true})");
  ASSERT_TRUE(script.ok());
  EXPECT_NE(script->find(R"(__deliver("updates-changed",{"checking":true}))"), std::string::npos);

  // A hostile event name stays a string literal.
  auto odd = event_dispatch_script("x\");alert(1);(\"", "null");
  ASSERT_TRUE(odd.ok());
  EXPECT_NE(odd->find(R"(__deliver("x\");alert(1);(\"",null))"), std::string::npos);

  EXPECT_FALSE(event_dispatch_script("storage-error", "not json").ok());
  EXPECT_FALSE(event_dispatch_script("storage-error", "1; alert(1)").ok());
}

}  // namespace
}  // namespace vantora
