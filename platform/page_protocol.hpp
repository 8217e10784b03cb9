#pragma once
// What travels between the page and the shell: the app's origin, the page's messages and replies, the
// event script and the page shim. Pure functions, so the rules are tested without a window.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_read.hpp"
#include "base/result.hpp"

namespace vantora {

inline constexpr std::string_view kAppScheme = "vantora";
inline constexpr std::string_view kAppOrigin = "vantora://localhost";
// Name of the page's message handler (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kPageMessageHandler = "vantora";

// The asset key of an address at the app's origin ("/index.html"), without query or fragment;
// nothing for any other origin. "/" is the start page.
std::optional<std::string> asset_path_from_uri(std::string_view uri);

// Whether the address is a page of the app's own origin.
bool is_app_page_uri(std::string_view uri);

// A page message nested deeper than the strict reader goes (128 levels, the message object counted), or
// larger than 1 MiB, is refused before anything parses it.
inline constexpr std::size_t max_page_message_depth = 128;
inline constexpr std::size_t max_page_message_bytes = std::size_t{1} << 20;

struct PageMessage {
  std::string cmd;
  json_read::Node args;  // always an object; the command's readers take it as it is
};

// Reads one message of the page: JSON {"key","cmd","args"}, parsed once by the strict reader. Refused
// unless it carries the invoke key and the web view shows a page of the app's origin. A member named twice
// counts with its last value.
Result<PageMessage> read_page_message(std::string_view text, std::string_view invoke_key,
                                      std::string_view page_uri);

// Replies as the shim expects them: {"ok":true,"value":<json>} or {"ok":false,"error":"<text>"}.
// A success whose text is not JSON becomes an error reply. The value travels in ASCII: every character
// past it as a \u escape, which leaves the value as it was. The web view copies and sends an ASCII text
// at one byte a character and any other at two, which for a long history is seconds.
std::string page_reply_ok(std::string_view json_text);
// The same for JSON the program wrote itself, which is not checked again: for a long history the check
// alone would parse tens of megabytes.
std::string page_reply_own_json(std::string_view json_text);
std::string page_reply_error(std::string_view text);

// The script that hands one event to the page's listeners; an error when the payload is not JSON.
Result<std::string> event_dispatch_script(std::string_view event, std::string_view payload_json);

// The page reaches the program in two parts, both injected at document start into the top frame only:
//  - the shim, in the page's own world: window.__VANTORA__ with invoke, listen and the plugin calls. It
//    holds no key and cannot post to the program; it hands each call to the bridge as a window event.
//  - the bridge, in an isolated script world of its own: the only world where the message handler
//    exists. It adds the per-start key and posts. WebKitGTK does not tell which frame sent a script
//    message, so frames are kept out this way: no frame's page world has the handler, and no frame but
//    the top one has a bridge.
inline constexpr std::string_view kPageBridgeWorld = "vantora-bridge";
std::string page_shim_script();
std::string page_bridge_script(std::string_view invoke_key);

// A fresh random key (32 hex digits) for this start, from the system's random source (each platform's
// own file; the shell draws it).
std::string new_invoke_key();

}  // namespace vantora
