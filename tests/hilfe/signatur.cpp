/*
 * Makes a throwaway Ed25519 key pair, puts its public half into the global build settings and
 * signs documents with the private half; the destructor puts the old key back. The setting is
 * shared, so overlapping objects must end in reverse order of creation.
 */
#include "hilfe/signatur.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "basis/bau.h"
#include "basis/krypto.h"

namespace quorva::test {

namespace {
EVP_PKEY* p(void* k) { return static_cast<EVP_PKEY*>(k); }
}  // namespace

TestSchluessel::TestSchluessel() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* k = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &k) <= 0) {
    EVP_PKEY_CTX_free(ctx);
    throw std::runtime_error("ed25519 keygen");
  }
  EVP_PKEY_CTX_free(ctx);
  schluessel_ = k;
  // `schluessel_` is set first because oeffentlichBase64() reads it. A failed key generation
  // throws above, before the global key is touched.
  alt_ = bau().regelnSchluessel;
  bau().regelnSchluessel = oeffentlichBase64();
}

TestSchluessel::~TestSchluessel() {
  bau().regelnSchluessel = alt_;
  EVP_PKEY_free(p(schluessel_));
}

std::string TestSchluessel::oeffentlichBase64() const {
  unsigned char roh[32];
  std::size_t n = sizeof roh;
  EVP_PKEY_get_raw_public_key(p(schluessel_), roh, &n);
  return base64(std::string_view(reinterpret_cast<const char*>(roh), n));
}

std::string TestSchluessel::signiere(std::string_view nachricht) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  std::size_t n = sizeof sig;
  // Ed25519 takes no separate digest, hence the null. `n` goes in as the buffer size and comes out
  // as the signature's length.
  if (EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, p(schluessel_)) <= 0 ||
      EVP_DigestSign(md.get(), sig, &n, reinterpret_cast<const unsigned char*>(nachricht.data()), nachricht.size()) <= 0)
    throw std::runtime_error("ed25519 sign");
  return std::string(reinterpret_cast<const char*>(sig), n);
}

std::string TestSchluessel::umschlag(std::string_view dokument) const {
  // The signature covers the raw document, not its Base64 text.
  return "{\"daten\":\"" + base64(dokument) + "\",\"signatur\":\"" + base64(signiere(dokument)) + "\"}";
}

}  // namespace quorva::test
