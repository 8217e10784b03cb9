// Rules of the page channel; see platform/page_protocol.hpp.
#include "platform/page_protocol.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

namespace vantora {
namespace {

using nlohmann::json;

// Bytes that are not UTF-8 become U+FFFD here, where the default handler would throw.
std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Compares without an early exit so the time taken tells nothing about the key.
bool same_key(std::string_view given, std::string_view expected) {
  // An empty expected key matches nothing, so without a key every message is refused.
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A bit once set stays set: equal bytes give 0, while 'a' against 'c' gives 2 and the result
    // can no longer be 0.
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return diff == 0;
}

// Whether brackets outside strings nest deeper than the limit. A plain scan, so a hostile message costs
// one pass and no stack.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  // With a limit of 2, "[[1]]" passes and "[[[" returns at its third bracket.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped whatever it is, so \" does not end the string,
      // while in \\" the second backslash is used up and the quote does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // A stray closing bracket is ignored; without the test the unsigned depth would wrap
        // around. Bracket kinds are not matched here, as that is left to the parser.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

void append_unicode_escape(std::string& out, std::uint32_t unit) {
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15]};
  out.append(escape, sizeof escape);
}

// The code point of the well-formed UTF-8 sequence at `at` and its length; U+FFFD and one byte for
// anything else (an overlong form, a surrogate, a cut or stray byte).
std::pair<std::uint32_t, std::size_t> next_code_point(std::string_view text, std::size_t at) {
  constexpr std::pair<std::uint32_t, std::size_t> replacement{0xFFFD, 1};
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t point = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
    // These bounds narrow the second byte only. After E0 a byte below A0 would be overlong, and
    // after ED one above 9F would give a surrogate: ED A0 80 would be U+D800. F0 and F4 below
    // likewise shut out overlong forms and points past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return replacement;
  }
  if (text.size() - at < length) return replacement;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return replacement;
    // Each following byte adds six bits: C3 A9 starts at 3, and 3 << 6 | 0x29 gives 0xE9.
    point = (point << 6) | (byte & 0x3Fu);
  }
  return {point, length};
}

// Appends JSON text with every character past ASCII as a \u escape (a surrogate pair past U+FFFF). Valid
// JSON holds such characters only inside strings, where the escape stands for the same character.
void append_ascii_json(std::string& out, std::string_view json_text) {
  // `run` marks the first byte not yet copied and `at` the scan position, so plain stretches are
  // appended in one piece.
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < json_text.size()) {
    // Eight bytes at a time through the ASCII that makes up nearly all of a reply.
    std::uint64_t word = 0;
    if (json_text.size() - at >= sizeof word) {
      std::memcpy(&word, json_text.data() + at, sizeof word);
      // The mask holds the top bit of each byte, so the test works in either byte order. A word
      // that fails it falls through to the single-byte path, which moves on and tries a whole word
      // again.
      if ((word & 0x8080808080808080u) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(json_text[at]) < 0x80) {
      ++at;
      continue;
    }
    out.append(json_text.substr(run, at - run));
    const auto [point, length] = next_code_point(json_text, at);
    if (point > 0xFFFF) {
      // For U+1F600 the rest is 0xF600: its upper bits 0x3D give D83D and its low ten bits 0x200
      // give DE00.
      append_unicode_escape(out, 0xD800 + ((point - 0x10000) >> 10));
      append_unicode_escape(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      append_unicode_escape(out, point);
    }
    // The length is at least 1 even for a malformed byte, so the loop always moves forward.
    at += length;
    run = at;
  }
  out.append(json_text.substr(run));
}

std::string_view app_prefix() {
  // The closing slash matters: without it, a longer host name that merely begins with the origin
  // would match as well. The string is static so that the returned view stays valid.
  static const std::string prefix = std::string(kAppOrigin) + "/";
  return prefix;
}

}  // namespace

std::optional<std::string> asset_path_from_uri(std::string_view uri) {
  if (!is_app_page_uri(uri)) return std::nullopt;
  // The prefix check guarantees that what remains starts with "/".
  std::string_view path = uri.substr(kAppOrigin.size());
  // Drops the query and fragment, so "/a.js?v=1#x" becomes "/a.js"; with neither present the whole
  // path stays.
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/") return std::string("/index.html");
  return std::string(path);
}

bool is_app_page_uri(std::string_view uri) {
  return uri.substr(0, app_prefix().size()) == app_prefix();
}

// The checks run from cheap to costly and the first failure is returned: page address, size,
// nesting, and only then the parse. The key is tested before the command name, so a caller without
// it learns nothing about the rest of its message.
Result<PageMessage> read_page_message(std::string_view text, std::string_view invoke_key,
                                      std::string_view page_uri) {
  if (!is_app_page_uri(page_uri)) {
    return Error{"Komut reddedildi: çağrı uygulamanın kendi sayfasından gelmedi."};
  }
  if (text.size() > max_page_message_bytes) {
    return Error{"Komut reddedildi: ileti çok büyük (en çok " + std::to_string(max_page_message_bytes >> 20) +
                 " MiB)."};
  }
  if (nests_deeper_than(text, max_page_message_depth)) {
    return Error{"Komut reddedildi: ileti çok derin iç içe (en çok " + std::to_string(max_page_message_depth) +
                 " düzey)."};
  }
  Result<json_read::Node> parsed = json_read::parse(text);
  if (!parsed.ok() || parsed->kind != json_read::Node::Kind::object) {
    return Error{"Komut reddedildi: geçersiz ileti."};
  }
  json_read::Node& message = parsed.value();
  const json_read::Node* key = json_read::find_member(message, "key");
  if (key == nullptr || key->kind != json_read::Node::Kind::string || !same_key(key->text, invoke_key)) {
    return Error{"Komut reddedildi: çağrı anahtarı geçersiz."};
  }
  const json_read::Node* cmd = json_read::find_member(message, "cmd");
  if (cmd == nullptr || cmd->kind != json_read::Node::Kind::string || cmd->text.empty()) {
    return Error{"Komut reddedildi: komut adı yok."};
  }
  // The name is copied out of the parsed tree, and the arguments start as an empty object; a
  // missing or null "args" leaves it so, and handlers get an object in every case.
  PageMessage result{cmd->text, json_read::Node{}};
  result.args.kind = json_read::Node::Kind::object;
  if (json_read::Node* args = json_read::find_member(message, "args");
      args != nullptr && args->kind != json_read::Node::Kind::null) {
    if (args->kind != json_read::Node::Kind::object) {
      return Error{"Komut reddedildi: bağımsız değişkenler bir nesne olmalı."};
    }
    // Moved to spare a copy of a possibly large tree; `parsed` is not read after this.
    result.args = std::move(*args);
  }
  return result;
}

std::string page_reply_ok(std::string_view json_text) {
  // Checked because the text is spliced into the envelope unparsed, where a broken value would
  // spoil the whole reply.
  if (!json::accept(json_text)) return page_reply_error("Yanıt geçerli JSON değil.");
  return page_reply_own_json(json_text);
}

std::string page_reply_own_json(std::string_view json_text) {
  static constexpr std::string_view head = "{\"ok\":true,\"value\":";
  std::string out;
  // Exact for a pure ASCII value, with 1 for the closing brace; escapes make the text longer and
  // the string then grows.
  out.reserve(head.size() + json_text.size() + 1);
  out.append(head);
  append_ascii_json(out, json_text);
  out.push_back('}');
  return out;
}

std::string page_reply_error(std::string_view text) {
  return dump_json(json{{"ok", false}, {"error", std::string(text)}});
}

Result<std::string> event_dispatch_script(std::string_view event, std::string_view payload_json) {
  // The false turns exceptions off, so bad input comes back as a discarded value.
  json payload = json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) return Error{"Olay verisi geçerli JSON değil."};
  // Re-serialised so nothing but plain JSON ever reaches the script text.
  return "window.__VANTORA__&&window.__VANTORA__.__deliver(" + dump_json(std::string(event)) + "," +
         dump_json(payload) + ");";
}

namespace {

// Calls and replies travel between the page's world and the bridge's as window events whose detail is a
// text: "<id>:<message>" for a call, "<id>:<1|0><reply or failure>" for its answer.
constexpr std::string_view kCallEvent = "__vantora_call";
// The digit tells only whether the bridge got an answer. In "7:1{"ok":false,...}" call 7 was
// delivered and the command itself failed; in "7:0text" the post failed and the text is the
// reason.
constexpr std::string_view kReplyEvent = "__vantora_reply";

std::string fill_script(std::string_view body, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string script(body);
  for (const auto& [token, value] : values) {
    // The search resumes after the inserted value, so a value holding its own token cannot loop.
    // Tokens later in the list are also replaced inside values already inserted, so a value must
    // not contain one.
    for (auto at = script.find(token); at != std::string::npos; at = script.find(token, at + value.size())) {
      script.replace(at, token.size(), value);
    }
  }
  return script;
}

}  // namespace

// Builds the script that gives the page window.__VANTORA__. Each invoke takes the next number and
// waits in `pending`; the answer with that number removes the entry and settles the promise, so a
// repeated answer finds nothing. Failures reject with a text. A second run returns at the guard,
// before it could add another reply listener.
std::string page_shim_script() {
  static constexpr std::string_view body = R"JS((function () {
  "use strict";
  if (window.__VANTORA__) return;
  // Taken now, before any page script could replace them.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  const Custom = CustomEvent;
  const listeners = new Map();
  const pending = new Map();
  let nextCall = 1;
  let nextChannel = 1;

  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }

  window.addEventListener(REPLY_EVENT, (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const colon = detail.indexOf(":");
    const id = Number(detail.slice(0, colon));
    const call = pending.get(id);
    if (colon < 1 || !call) return;
    pending.delete(id);
    if (detail[colon + 1] !== "1") return call.reject(detail.slice(colon + 2));
    let reply;
    try {
      reply = parse(detail.slice(colon + 2));
    } catch (e) {
      return call.reject(errorText(e));
    }
    if (reply && reply.ok) call.resolve(reply.value);
    else call.reject(reply ? reply.error : "Komut yanıtsız kaldı.");
  });

  function invoke(cmd, args) {
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      dispatch(new Custom(CALL_EVENT, { detail: id + ":" + message }));
    });
  }

  function listen(event, handler) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); }
    const entry = (payload) => handler(payload, name);
    set.add(entry);
    return () => { set.delete(entry); };
  }

  // A channel for streamed replies (download progress): its messages arrive as events of its own name.
  function channel_(handler) {
    const id = "__channel:" + nextChannel++;
    const unlisten = listen(id, handler);
    return { id, unlisten, toJSON() { return { __channel: id }; } };
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try { entry(payload); } catch (e) { console.error(e); }
    }
  }

  const api = {
    invoke,
    listen,
    channel: channel_,
    appVersion: () => invoke("plugin:app|version"),
  };
  Object.defineProperty(api, "__deliver", { value: deliver });
  Object.freeze(api);
  Object.defineProperty(window, "__VANTORA__", { value: api, enumerable: false, configurable: false, writable: false });
})();
)JS";
  // Dumping the names as JSON supplies the quotes, so the bare tokens in the script become string
  // literals.
  return fill_script(body, {{"REPLY_EVENT", dump_json(std::string(kReplyEvent))},
                            {"CALL_EVENT", dump_json(std::string(kCallEvent))}});
}

// Builds the script that carries calls from the page to the host. It cuts the opening brace off
// the page's message and puts its own, with the key, in front: {"cmd":"x","args":{}} is posted as
// {"key":"...","cmd":"x","args":{}}, the form read_page_message expects. Without the host's
// message handler it does nothing.
std::string page_bridge_script(std::string_view invoke_key) {
  static constexpr std::string_view body = R"JS((function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[HANDLER];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  // The key exists in this world alone; no function the page can reach holds it.
  const prefix = "{\"key\":" + JSON.stringify(KEY) + ",";

  function answer(id, delivered, text) {
    window.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: id + ":" + (delivered ? "1" : "0") + text }));
  }

  window.addEventListener(CALL_EVENT, (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const colon = detail.indexOf(":");
    const id = detail.slice(0, colon);
    if (colon < 1 || !/^[0-9]+$/.test(id) || detail[colon + 1] !== "{") return;
    // The key goes before the page's members, so a "key" of the page's own comes later and fails the check.
    post(prefix + detail.slice(colon + 2)).then(
      (reply) => answer(id, true, String(reply)),
      (e) => answer(id, false, e && typeof e.message === "string" ? e.message : String(e)));
  });
})();
)JS";
  // The handler name must be the one the host registers. The event names come from the same
  // constants as in the page script; if they differed, calls would wait forever.
  return fill_script(body, {{"HANDLER", dump_json(std::string(kPageMessageHandler))},
                            {"KEY", dump_json(std::string(invoke_key))},
                            {"REPLY_EVENT", dump_json(std::string(kReplyEvent))},
                            {"CALL_EVENT", dump_json(std::string(kCallEvent))}});
}

}  // namespace vantora
