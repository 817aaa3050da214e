#pragma once
// Randomness, hashes, signatures and a strict Base64, on OpenSSL 3.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "basis/fehler.h"

namespace quorva {

// n bytes from the cryptographic random source.
Ergebnis<std::string> zufallsBytes(std::size_t n);
// n random bytes written as 2n lower-case hexadecimal digits.
Ergebnis<std::string> zufallsHex(std::size_t n);
std::string hex(std::string_view bytes);  // lower case

std::string sha256(std::string_view daten);     // 32 raw bytes
std::string sha256Hex(std::string_view daten);  // 64 lower-case hex digits
std::string sha1(std::string_view daten);       // 20 raw bytes

// SHA-256 over data given in pieces, for files too large to hold in memory.
class Sha256Stueckweise {
 public:
  Sha256Stueckweise();
  ~Sha256Stueckweise();
  Sha256Stueckweise(const Sha256Stueckweise&) = delete;
  Sha256Stueckweise& operator=(const Sha256Stueckweise&) = delete;
  void dazu(std::string_view daten);
  // 64 lower-case hex digits of everything given so far; empty when the
  // library failed. Ends the hash: no more pieces after it.
  std::string hexFertig();

 private:
  void* ctx_;  // EVP_MD_CTX
};

// Ed25519 (RFC 8032) verification of a signature over the message with a raw
// 32-byte public key. Wrong key or signature lengths verify as false.
bool ed25519Pruefe(std::string_view oeffentlich, std::string_view nachricht, std::string_view signatur);

// Standard Base64 with padding.
std::string base64(std::string_view bytes);
// Strict decoding: standard alphabet only, length a multiple of four, correct
// padding, no whitespace, unused bits zero. Anything else gives nullopt.
std::optional<std::string> base64Lese(std::string_view text);

// Constant-time comparison of two texts (length differences show in timing
// only through the length, never through the position of the first mismatch).
bool gleichKonstant(std::string_view a, std::string_view b);

// A SHA-256 as 64 hex digits equals the one expected, compared in constant
// time. An expected value of any other length (none given) never matches, nor
// does an empty hash from a failed computation.
bool sha256Gleich(std::string_view hex, std::string_view erwartet);

}  // namespace quorva
