#pragma once
// The self-update feed: the release manifest, version order and the minisign signature check that every
// downloaded update must pass before anything installs it.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantora {

struct UpdateManifest {
  std::string version;    // as the feed writes it, a leading "v" removed
  std::string notes;      // may be empty
  std::string pub_date;   // may be empty
  std::string url;        // download of this platform's build
  std::string signature;  // Base64 of the minisign signature file
};

// The feed's platform key of this build ("linux-x86_64", "windows-x86_64").
std::string_view update_platform_key();

// Reads {"version","notes"?,"pub_date"?,"platforms":{"<key>":{"url","signature"}}}.
Result<UpdateManifest> parse_update_manifest(std::string_view json_text, std::string_view platform_key);

// Semantic-version precedence: negative, zero or positive; an error for a text that is no version.
Result<int> compare_versions(std::string_view a, std::string_view b);

// Checks `data` against a minisign signature (Base64 of the .minisig file) and public key (Base64 of the
// .pub file): key ids match, the signature over the data (prehashed "ED" or legacy "Ed") and the global
// signature over the trusted comment hold. Any parse problem is a refusal.
Status verify_minisign(std::string_view data, std::string_view signature_b64, std::string_view pubkey_b64);

// Writes `bytes` beside `target` (mode 0755) and renames it over `target` in one step, so a crash leaves
// either the old or the new file, never a half-written one.
Status replace_file_atomically(const std::string& target, const std::string& bytes);

}  // namespace vantora
