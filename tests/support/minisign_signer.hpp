#pragma once
// A throw-away minisign key pair made inside a test, writing public keys and signatures in minisign's text
// format (each file Base64-encoded whole, as the update feed carries them). No key is ever stored.
#include <sodium.h>

#include <string>
#include <string_view>

namespace vantora::test_support {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

class MinisignSigner {
 public:
  explicit MinisignSigner(std::string key_id = "\x11\x22\x33\x44\x55\x66\x77\x88") : key_id_(std::move(key_id)) {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_, sk_);
  }

  std::string pubkey_b64() const {
    return base64("untrusted comment: minisign public key\n" +
                  base64("Ed" + key_id_ + std::string(reinterpret_cast<const char*>(pk_), sizeof pk_)) + "\n");
  }

  // A prehashed ("ED") signature of `data` with a trusted comment.
  std::string sign(std::string_view data, std::string trusted = "timestamp:1 file:vantora") const {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk_);
    std::string sig_bytes(reinterpret_cast<const char*>(sig), sizeof sig);
    std::string global_message = sig_bytes + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk_);
    return base64("untrusted comment: signature from minisign secret key\n" + base64("ED" + key_id_ + sig_bytes) +
                  "\ntrusted comment: " + trusted + "\n" +
                  base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n");
  }

 private:
  std::string key_id_;
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
};

}  // namespace vantora::test_support
