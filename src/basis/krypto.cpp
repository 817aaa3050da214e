/*
 * Wraps OpenSSL for random bytes, hashes and Ed25519 checks, and encodes bytes as hex and Base64
 * by hand. Binary data travels in std::string, so results may hold zero bytes. Failures come back
 * in the return value: an error for randomness, an empty string for hashes, false for a signature,
 * nullopt for Base64. Sha256Stueckweise keeps a context between calls: pieces go through dazu() in
 * order, hexFertig() comes last.
 */
#include "basis/krypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "basis/sprache.h"

namespace quorva {

namespace {

const unsigned char* roh(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string digest(const EVP_MD* md, std::string_view daten) {
  unsigned char aus[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  // EVP_Digest only fails on allocation failure; an empty result then shows
  // as a mismatch wherever the hash is compared.
  if (EVP_Digest(daten.data(), daten.size(), aus, &laenge, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(aus), laenge);
}

constexpr char base64Zeichen[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of one Base64 character, or -1 for anything outside the standard alphabet.
int base64Wert(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Ergebnis<std::string> zufallsBytes(std::size_t n) {
  std::string aus(n, '\0');
  // RAND_bytes takes an int; larger requests go in pieces.
  std::size_t fertig = 0;
  // With n = 0 the loop does not run and the empty string is a success. A failure in a later piece
  // drops the bytes already drawn.
  while (fertig < n) {
    int stueck = static_cast<int>(std::min<std::size_t>(n - fertig, INT_MAX));
    if (RAND_bytes(reinterpret_cast<unsigned char*>(aus.data() + fertig), stueck) != 1)
      return fehler(T("Keine Zufallszahlen verfügbar", "No random numbers available"));
    fertig += static_cast<std::size_t>(stueck);
  }
  return aus;
}

Ergebnis<std::string> zufallsHex(std::size_t n) {
  auto bytes = zufallsBytes(n);
  if (!bytes) return std::unexpected(bytes.error());
  return hex(*bytes);
}

std::string hex(std::string_view bytes) {
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string aus;
  aus.reserve(bytes.size() * 2);
  // A plain char may be signed, and 0xAF would then give a negative index. As unsigned it splits
  // into 10 and 15, "af".
  for (unsigned char b : bytes) {
    aus.push_back(ziffern[b >> 4]);
    aus.push_back(ziffern[b & 0x0f]);
  }
  return aus;
}

std::string sha256(std::string_view daten) { return digest(EVP_sha256(), daten); }
std::string sha256Hex(std::string_view daten) { return hex(sha256(daten)); }
std::string sha1(std::string_view daten) { return digest(EVP_sha1(), daten); }

// A null ctx_ marks both a failed and a finished hash. The methods test for it, so a failure here
// surfaces as an empty hexFertig().
Sha256Stueckweise::Sha256Stueckweise() : ctx_(EVP_MD_CTX_new()) {
  auto* c = static_cast<EVP_MD_CTX*>(ctx_);
  if (c && EVP_DigestInit_ex(c, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(c);
    ctx_ = nullptr;
  }
}

Sha256Stueckweise::~Sha256Stueckweise() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256Stueckweise::dazu(std::string_view daten) {
  auto* c = static_cast<EVP_MD_CTX*>(ctx_);
  // "ab" and then "c" give the hash of "abc". After a failed update the context is dropped, since
  // a hash lacking one piece would look like a good one.
  if (c && EVP_DigestUpdate(c, daten.data(), daten.size()) != 1) {
    EVP_MD_CTX_free(c);
    ctx_ = nullptr;
  }
}

std::string Sha256Stueckweise::hexFertig() {
  auto* c = static_cast<EVP_MD_CTX*>(ctx_);
  if (!c) return {};
  unsigned char aus[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  bool ok = EVP_DigestFinal_ex(c, aus, &laenge) == 1;
  EVP_MD_CTX_free(c);
  // Cleared so that the destructor does not free the context again; a second call returns an empty
  // string.
  ctx_ = nullptr;
  return ok ? hex(std::string_view(reinterpret_cast<const char*>(aus), laenge)) : std::string{};
}

bool ed25519Pruefe(std::string_view oeffentlich, std::string_view nachricht, std::string_view signatur) {
  if (oeffentlich.size() != 32 || signatur.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> schluessel(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, roh(oeffentlich), oeffentlich.size()), EVP_PKEY_free);
  if (!schluessel) return false;  // not a point on the curve
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx) return false;
  // Pure Ed25519 hashes internally: no digest, one-shot verification.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, schluessel.get()) != 1) return false;
  // OpenSSL returns 0 for a mismatch and may return a negative value for other errors. Only 1
  // counts, as a plain truth test would accept the negative one.
  return EVP_DigestVerify(ctx.get(), roh(signatur), signatur.size(), roh(nachricht), nachricht.size()) == 1;
}

std::string base64(std::string_view bytes) {
  std::string aus;
  // Every started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  aus.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    aus.push_back(base64Zeichen[v >> 18 & 63]);
    aus.push_back(base64Zeichen[v >> 12 & 63]);
    aus.push_back(base64Zeichen[v >> 6 & 63]);
    aus.push_back(base64Zeichen[v & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // "Ma" is 4D 61, so v = 0x4D6100 and the sextets 19, 22, 4 give "TWE="; "M" alone gives
    // "TQ==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    aus.push_back(base64Zeichen[v >> 18 & 63]);
    aus.push_back(base64Zeichen[v >> 12 & 63]);
    aus.push_back(rest == 2 ? base64Zeichen[v >> 6 & 63] : '=');
    aus.push_back('=');
  }
  return aus;
}

std::optional<std::string> base64Lese(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string aus;
  aus.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool letzte = i + 4 == text.size();
    // Fill may stand only in the last group: "xx==" or "xxx=".
    std::size_t fuellung = 0;
    if (letzte) {
      // For "xx=x" no fill is counted, so the loop below meets the '=' as data and refuses the
      // text.
      if (text[i + 3] == '=') fuellung = text[i + 2] == '=' ? 2 : 1;
    }
    int w[4] = {0, 0, 0, 0};
    for (std::size_t j = 0; j < 4 - fuellung; ++j) {
      w[j] = base64Wert(text[i + j]);
      if (w[j] < 0) return std::nullopt;  // also a '=' where data belongs
    }
    unsigned v = static_cast<unsigned>(w[0]) << 18 | static_cast<unsigned>(w[1]) << 12 |
                 static_cast<unsigned>(w[2]) << 6 | static_cast<unsigned>(w[3]);
    aus.push_back(static_cast<char>(v >> 16 & 0xff));
    if (fuellung == 2) {
      // The last character carries 4 bits nobody reads; they must be zero, or
      // several texts would decode to the same bytes.
      if (w[1] & 0x0f) return std::nullopt;
      break;
    }
    aus.push_back(static_cast<char>(v >> 8 & 0xff));
    if (fuellung == 1) {
      // Here 2 bits are spare: "TWE=" ends in E = 4 and passes, "TWF=" ends in F = 5 and is
      // refused.
      if (w[2] & 0x03) return std::nullopt;
      break;
    }
    aus.push_back(static_cast<char>(v & 0xff));
  }
  return aus;
}

bool gleichKonstant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Empty views may carry null pointers, so they are answered without CRYPTO_memcmp.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool sha256Gleich(std::string_view hex, std::string_view erwartet) {
  // The length test is needed because gleichKonstant finds two empty texts equal. Bytes are
  // compared, so upper-case digits do not match the output of hex().
  return erwartet.size() == 64 && gleichKonstant(hex, erwartet);
}

}  // namespace quorva
