/*
 * Tests the steps of a program update: checking a minisign signature, ordering versions, reading
 * the manifest and swapping the program file. Signatures are made here with libsodium and a fresh
 * key pair, so a forgery can differ from a valid signature in one chosen point. The tests share no
 * state, and each goes from input that must be accepted to input that must be refused.
 */
#include "platform/update_feed.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vantora {
namespace {

std::string b64(std::string_view bytes) {
  // The length libsodium reports includes the terminating NUL: 3 bytes need 5, of which 4 are kept
  // below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A throw-away minisign key pair made for the test; files in minisign's text format.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Eight raw bytes, none of them zero in the ids used here, so building the string from a literal
  // keeps them all.
  std::string key_id;

  explicit Signer(std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08") : key_id(std::move(id)) {
    // Must come before any key is made. It returns 1 when the library is already initialised, as
    // for the second Signer of a test, so only a negative result is a failure.
    EXPECT_EQ(sodium_init() >= 0, true);
    crypto_sign_keypair(pk, sk);
  }

  // Base64 is applied twice: once to the 42 key bytes (2 of algorithm tag, 8 of key id, 32 of key)
  // and once to the whole two-line file.
  std::string pubkey_b64() const {
    std::string file = "untrusted comment: minisign public key 0807060504030201\n" +
                       b64("Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n";
    return b64(file);
  }

  // Makes a valid signature unless told otherwise. With prehashed false it signs the data itself,
  // and signed_id puts another key id in the file while still signing with this key.
  std::string sign(std::string_view data, bool prehashed = true, std::string trusted = "timestamp:1 file:app",
                   std::string_view signed_id = {}) const {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    unsigned char sig[crypto_sign_BYTES];
    if (prehashed) {
      crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
    } else {
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
    }
    std::string sig_bytes(reinterpret_cast<const char*>(sig), sizeof sig);
    // The second signature covers the first one followed by the trusted comment, which ties the
    // comment to this signature.
    std::string global_message = sig_bytes + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk);
    std::string id = signed_id.empty() ? key_id : std::string(signed_id);
    // The two letters before the key id tell the verifier what was signed: "ED" for the 64-byte
    // digest, "Ed" for the data itself.
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       b64(std::string(prehashed ? "ED" : "Ed") + id + sig_bytes) + "\ntrusted comment: " + trusted +
                       "\n" + b64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
    return b64(file);
  }
};

TEST(UpdateFeed, SignaturesAreCheckedBeforeAnythingInstalls) {
  Signer signer;
  Signer stranger("\x11\x12\x13\x14\x15\x16\x17\x18");
  const std::string data = "the new program, byte for byte";
  const std::string good = signer.sign(data);

  EXPECT_TRUE(verify_minisign(data, good, signer.pubkey_b64()).ok());
  EXPECT_TRUE(verify_minisign(data, signer.sign(data, false), signer.pubkey_b64()).ok()) << "legacy signatures";

  std::string flipped = data;
  // One bit changes, the space after "the" becoming "!", so the length stays the same.
  flipped[3] ^= 1;
  // A forged trusted comment: same signature, other comment.
  std::string sig_file = *[&] {
    // Decoded bytes are fewer than their Base64 characters, so a buffer of the input's size is
    // enough; n then gives the true length.
    std::string out(good.size(), '\0');
    std::size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), good.data(), good.size(), nullptr, &n,
                      nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(n);
    return std::optional<std::string>(out);
  }();
  std::string swapped_comment = sig_file;
  // Same length, and both signatures are left alone, so the data still matches the first one and
  // only the second can give the forgery away.
  swapped_comment.replace(swapped_comment.find("timestamp:1"), 11, "timestamp:2");

  struct Case {
    const char* label;
    std::string data, signature, pubkey;
  };
  // The near misses isolate one check each. A stranger using our key id passes the id comparison
  // and must fail on the signature; our own key under a foreign id signs correctly and must fail
  // on the id. An empty public key has to refuse even a good signature.
  const Case refused[] = {
      {"changed data", flipped, good, signer.pubkey_b64()},
      {"other key", data, good, stranger.pubkey_b64()},
      {"signed by a stranger with our key id", data, stranger.sign(data, true, "x", signer.key_id),
       signer.pubkey_b64()},
      {"key id differs", data, signer.sign(data, true, "timestamp:1 file:app", "\x09\x09\x09\x09\x09\x09\x09\x09"),
       signer.pubkey_b64()},
      {"trusted comment swapped", data, b64(swapped_comment), signer.pubkey_b64()},
      {"empty signature", data, "", signer.pubkey_b64()},
      {"not base64", data, "!!!", signer.pubkey_b64()},
      {"no key configured", data, good, ""},
      {"signature text cut", data, b64(sig_file.substr(0, sig_file.size() / 2)), signer.pubkey_b64()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(verify_minisign(c.data, c.signature, c.pubkey).ok());
  }
}

TEST(UpdateFeed, VersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numbers compare as numbers, so 0.10.0 is above 0.9.0 and alpha.2 is below alpha.10. A
  // pre-release is below its release, a longer one is above its own prefix, and a numeric part is
  // below a word. A leading v and anything after + do not count.
  const Case cases[] = {
      {"0.1.0", "0.1.0", 0},      {"0.1.1", "0.1.0", 1},        {"v0.2.0", "0.1.9", 1},
      {"1.0.0", "0.99.99", 1},    {"0.10.0", "0.9.0", 1},       {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-beta", "1.0.0-alpha", 1},     {"1.0.0-1", "1.0.0-alpha", -1}, {"1.0.0+build.5", "1.0.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto order = compare_versions(c.a, c.b);
    ASSERT_TRUE(order.ok());
    // Only the sign of the result matters, so it is reduced to 1, 0 or -1 first.
    EXPECT_EQ(*order > 0 ? 1 : (*order < 0 ? -1 : 0), c.order);
  }
  // Exactly three numbers are required, without leading zeros, and a pre-release may not have an
  // empty part, as in "1.2.3-" or "1.2.3-a..b".
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "latest"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(compare_versions(bad, "0.1.0").ok());
  }
}

TEST(UpdateFeed, Manifest) {
  const std::string manifest = R"({"version":"v0.2.0","notes":"Yenilikler","pub_date":"2026-01-01T00:00:00Z",
      "platforms":{"linux-x86_64":{"url":"https://example.com/v.tar","signature":"c2ln"},
                   "windows-x86_64":{"url":"https://example.com/v.msi","signature":"d2lu"}}})";
  // Two platforms are listed with different addresses and signatures, so taking the wrong entry
  // would show.
  auto parsed = parse_update_manifest(manifest, "linux-x86_64");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // The leading v of the manifest's version is dropped.
  EXPECT_EQ(parsed->version, "0.2.0");
  EXPECT_EQ(parsed->notes, "Yenilikler");
  EXPECT_EQ(parsed->url, "https://example.com/v.tar");
  EXPECT_EQ(parsed->signature, "c2ln");

  // No update may come out of a manifest that lacks this platform or its signature, even when the
  // rest is well formed.
  for (const char* bad : {"", "[]", R"({"version":"x","platforms":{}})", R"({"version":"1.0.0"})",
                          R"({"version":"1.0.0","platforms":{"mac":{"url":"u","signature":"s"}}})",
                          R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_update_manifest(bad, "linux-x86_64").ok());
  }
}

TEST(UpdateFeed, InstallReplacesTheFileInOneStep) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("replace-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path target = dir / "vantora";
  { std::ofstream(target) << "old program"; }
  // The old file is not executable, so the 0755 checked below must be set by the replacement and
  // cannot be carried over.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);

  // The length is given because the content holds a NUL: 3 + 1 + 7 = 11 bytes. Without it the
  // string would stop at "new".
  ASSERT_TRUE(replace_file_atomically(target.string(), std::string("new\0program", 11)).ok());
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("new\0program", 11));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary file was left";

  // A folder that does not exist: refused, nothing created.
  EXPECT_FALSE(replace_file_atomically((dir / "missing" / "vantora").string(), "x").ok());
  // Still one entry, so the refused call did not create the missing folder either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantora
