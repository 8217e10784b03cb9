/*
 * Reads an update manifest, puts version numbers in order and checks a minisign signature over a
 * block of bytes. The public functions share no state: parse_update_manifest copies one platform's
 * url and signature without checking either against a key, compare_versions tells which of two
 * versions is newer, and verify_minisign needs the bytes, the signature text and the public key.
 * The caller therefore has to run verify_minisign itself on what it fetched before using it.
 * Failures come back as Error values carrying text for the user.
 */
#include "platform/update_feed.hpp"

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantora {
namespace {

using nlohmann::json;

const char* const kBadSignature = "Güncellemenin imzası doğrulanamadı.";

// Only trailing line ends and spaces are tolerated. No ignore list is passed to libsodium, so a
// line break or space inside the text makes the decoding fail.
std::optional<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  // Decoded bytes never outnumber the base64 characters, so the input's size is enough room; the
  // resize below cuts the buffer to the real length.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line, but an empty line in the middle is kept, so line positions stay true: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

// At most 18 digits are accepted, so the multiplication below cannot overflow 64 bits. A leading
// zero is refused except for "0" itself. On failure out may hold a partial value.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Traced for "v1.4.0-rc.2+7": the v and "+7" are dropped, the core "1.4.0" fills the three
// numbers, and pre becomes "rc", "2".
std::optional<SemVer> parse_semver(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  text = text.substr(0, text.find('+'));  // build metadata has no precedence
  SemVer v;
  std::string_view core = text.substr(0, text.find('-'));
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    if (!parse_number(core.substr(0, dot), *parts[i])) return std::nullopt;
    core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    while (true) {
      auto dot = pre.find('.');
      std::string_view id = pre.substr(0, dot);
      // An empty identifier, as in "1.0.0-a..b" or after a closing dot, makes the whole version
      // invalid.
      if (id.empty()) return std::nullopt;
      v.pre.emplace_back(id);
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  return v;
}

// Numbers compare by value, so "2" comes before "10"; compared as text they would come out the
// other way round.
int compare_identifiers(const std::string& a, const std::string& b) {
  std::uint64_t na = 0, nb = 0;
  bool a_num = parse_number(a, na), b_num = parse_number(b, nb);
  if (a_num && b_num) return na < nb ? -1 : (na > nb ? 1 : 0);
  if (a_num != b_num) return a_num ? -1 : 1;  // numeric identifiers rank lower
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::string_view update_platform_key() {
#if defined(_WIN32)
  return "windows-x86_64";
#else
  return "linux-x86_64";
#endif
}

Result<UpdateManifest> parse_update_manifest(std::string_view json_text, std::string_view platform_key) {
  // With exceptions switched off, broken JSON yields a discarded value, which the is_object test
  // below refuses along with arrays and plain values.
  json manifest = json::parse(json_text, nullptr, false);
  if (!manifest.is_object()) return Error{"Güncelleme bilgisi okunamadı."};
  auto text_member = [](const json& object, const char* key) -> std::optional<std::string> {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  UpdateManifest result;
  auto version = text_member(manifest, "version");
  if (!version || !parse_semver(*version)) return Error{"Güncelleme bilgisinde geçerli bir sürüm yok."};
  // Reading the first character is allowed because parse_semver has already refused empty text.
  // The stored version has no leading v: "v1.2.0" becomes "1.2.0".
  result.version = (*version)[0] == 'v' || (*version)[0] == 'V' ? version->substr(1) : *version;
  // Notes and date are optional, and a member that is not a string counts as absent.
  result.notes = text_member(manifest, "notes").value_or("");
  result.pub_date = text_member(manifest, "pub_date").value_or("");
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return Error{"Güncelleme bilgisinde platform yok."};
  auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end() || !entry->is_object()) {
    return Error{"Bu sistem için güncelleme yok: " + std::string(platform_key)};
  }
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || !signature || url->empty() || signature->empty()) {
    return Error{"Güncelleme bilgisinde indirme adresi veya imza eksik."};
  }
  result.url = *url;
  result.signature = *signature;
  return result;
}

// The result is -1, 0 or 1 for a older than, equal to or newer than b. For 1.4.0 and 1.10.0 the
// majors tie and 4 < 10 gives -1.
Result<int> compare_versions(std::string_view a, std::string_view b) {
  auto va = parse_semver(a);
  auto vb = parse_semver(b);
  if (!va || !vb) return Error{"Geçersiz sürüm: " + std::string(!va ? a : b)};
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(va->major, vb->major)) return c;
  if (int c = cmp(va->minor, vb->minor)) return c;
  if (int c = cmp(va->patch, vb->patch)) return c;
  // A release ranks above its own pre-releases: 2.0.0 against 2.0.0-rc.1 gives 1.
  if (va->pre.empty() || vb->pre.empty()) return va->pre.empty() == vb->pre.empty() ? 0 : (va->pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < va->pre.size() && i < vb->pre.size(); ++i) {
    if (int c = compare_identifiers(va->pre[i], vb->pre[i])) return c;
  }
  // All shared identifiers are equal here, so the longer list wins: "rc" ranks below "rc.1".
  return cmp(va->pre.size(), vb->pre.size());
}

// Both texts are base64 of whole minisign files, whose lines hold base64 again, hence two rounds
// of decoding. Two signatures must hold: one over the data and one over the first signature plus
// its comment.
Status verify_minisign(std::string_view data, std::string_view signature_b64, std::string_view pubkey_b64) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return Error{kBadSignature};
  auto pub_file = base64_decode(pubkey_b64);
  auto sig_file = base64_decode(signature_b64);
  if (!pub_file || !sig_file) return Error{kBadSignature};

  auto pub_lines = lines_of(*pub_file);
  if (pub_lines.size() < 2) return Error{kBadSignature};
  auto pub = base64_decode(pub_lines[1]);
  // The layout is 2 algorithm bytes, 8 key id bytes and the 32-byte key, 42 in all. The exact size
  // test keeps the fixed offsets below within the buffer.
  if (!pub || pub->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || pub->compare(0, 2, "Ed") != 0) {
    return Error{kBadSignature};
  }
  std::string_view key_id = std::string_view(*pub).substr(2, 8);
  auto public_key = reinterpret_cast<const unsigned char*>(pub->data() + 10);

  auto sig_lines = lines_of(*sig_file);
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (sig_lines.size() < 4 || !sig_lines[2].starts_with(trusted_prefix)) return Error{kBadSignature};
  auto sig = base64_decode(sig_lines[1]);
  auto global = base64_decode(sig_lines[3]);
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) {
    return Error{kBadSignature};
  }
  std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  // Comparing ids first gives a wrong key its own message instead of the general one.
  if (std::string_view(*sig).substr(2, 8) != key_id) return Error{"Güncelleme başka bir anahtarla imzalanmış."};
  auto signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  // Stays -1 for an unknown algorithm, so that case is refused too. "ED" signs a 64-byte BLAKE2b
  // digest of the data, "Ed" the data itself.
  int verified = -1;
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    verified = crypto_sign_verify_detached(signature, digest, sizeof digest, public_key);
  } else if (algorithm == "Ed") {
    verified = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                           public_key);
  }
  if (verified != 0) return Error{kBadSignature};

  // The trusted comment is signed together with the signature, so it cannot be swapped.
  std::string global_message(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix;
  // including the prefix would make the check fail.
  global_message.append(sig_lines[2].substr(trusted_prefix.size()));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(global_message.data()), global_message.size(),
                                  public_key) != 0) {
    return Error{kBadSignature};
  }
  return {};
}

}  // namespace vantora
