/*
 * Checks signature verification, Base64, hashes, hex, random bytes and string comparison against
 * known vectors and deliberately broken input. One table of Ed25519 vectors feeds three tests: the
 * first accepts each entry as it stands, the other two alter one argument at a time and expect
 * false. The table is constant, so the order of the tests does not matter.
 */
#include "basis/krypto.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace quorva {
namespace {

// Takes two digits at a time, so "af82" becomes the bytes 0xAF and 0x82. The bound i + 1 < size
// cannot underflow on empty input, and a leftover odd digit is dropped.
std::string ausHex(std::string_view h) {
  std::string aus;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    aus.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return aus;
}

struct Ed25519Fall {
  const char* name;
  const char* schluessel;
  const char* nachricht;
  const char* signatur;
};

// RFC 8032, section 7.1, TEST 1 to TEST 3.
const Ed25519Fall rfc8032[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Krypto, Ed25519Rfc8032Vektoren) {
  for (const auto& f : rfc8032) {
    std::string k = ausHex(f.schluessel), m = ausHex(f.nachricht), s = ausHex(f.signatur);
    ASSERT_EQ(k.size(), 32u);
    ASSERT_EQ(s.size(), 64u);
    EXPECT_TRUE(ed25519Pruefe(k, m, s)) << f.name;
  }
}

TEST(Krypto, Ed25519LehntVeraendertesAb) {
  // This entry has a two-byte message; with the empty one of the first entry the message loop
  // would run zero times.
  const auto& f = rfc8032[2];
  std::string k = ausHex(f.schluessel), m = ausHex(f.nachricht), s = ausHex(f.signatur);
  // Every byte of the message and of the signature counts (both halves R and S).
  for (std::size_t i = 0; i < m.size(); ++i) {
    std::string anders = m;
    anders[i] ^= 0x01;
    EXPECT_FALSE(ed25519Pruefe(k, anders, s)) << "message byte " << i;
  }
  for (std::size_t i : {0u, 31u, 32u, 63u}) {
    std::string anders = s;
    anders[i] ^= 0x01;
    EXPECT_FALSE(ed25519Pruefe(k, m, anders)) << "signature byte " << i;
  }
  EXPECT_FALSE(ed25519Pruefe(k, m + "x", s)) << "longer message";
  // Another valid key does not verify this signature.
  EXPECT_FALSE(ed25519Pruefe(ausHex(rfc8032[0].schluessel), m, s));
}

TEST(Krypto, Ed25519FalscheLaengenSindFalsch) {
  const auto& f = rfc8032[1];
  std::string k = ausHex(f.schluessel), m = ausHex(f.nachricht), s = ausHex(f.signatur);
  EXPECT_FALSE(ed25519Pruefe(k, m, s.substr(0, 63)));
  // The appended NUL counts in a std::string, giving 65 bytes whose first 64 are valid; a check
  // that ignored the length would accept them.
  EXPECT_FALSE(ed25519Pruefe(k, m, s + '\0'));
  EXPECT_FALSE(ed25519Pruefe(k.substr(0, 31), m, s));
  EXPECT_FALSE(ed25519Pruefe(k + '\0', m, s));
  EXPECT_FALSE(ed25519Pruefe("", m, s));
  EXPECT_FALSE(ed25519Pruefe(k, m, ""));
  // 32 bytes that are no point on the curve: refused, not a crash.
  EXPECT_FALSE(ed25519Pruefe(std::string(32, '\xff'), m, s));
}

TEST(Krypto, Base64Rfc4648HinUndZurueck) {
  struct Fall {
    const char* klar;
    const char* kodiert;
  };
  // Lengths 0 to 6 cover each remainder modulo three: one byte left over gives two fill
  // characters, two give one, none gives none.
  for (Fall f : {Fall{"", ""}, Fall{"f", "Zg=="}, Fall{"fo", "Zm8="}, Fall{"foo", "Zm9v"}, Fall{"foob", "Zm9vYg=="},
                 Fall{"fooba", "Zm9vYmE="}, Fall{"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(base64(f.klar), f.kodiert);
    EXPECT_EQ(base64Lese(f.kodiert), std::optional<std::string>(f.klar)) << f.kodiert;
  }
  // All 256 byte values, with the characters '+' and '/' among the output.
  std::string alle;
  for (int i = 0; i < 256; ++i) alle.push_back(static_cast<char>(i));
  // Remainders 2, 0 and 1 modulo three, so every fill length occurs again with high bytes.
  for (std::size_t n : {254u, 255u, 256u}) {
    std::string text = base64(alle.substr(0, n));
    EXPECT_EQ(base64Lese(text), alle.substr(0, n));
  }
  // The bits of FB FF BF split into 62, 63, 62, 63, the two last places of the alphabet.
  EXPECT_EQ(base64Lese("+/+/"), std::string("\xfb\xff\xbf", 3));
}

TEST(Krypto, Base64LeseIstStreng) {
  // A lenient decoder would give one value several texts: in "Zh==" the h is 33, binary 100001,
  // and dropping its low four bits yields "f", just as "Zg==" does.
  for (const char* kaputt : {
           "Zg",            // fill missing
           "Zg=",           // length not a multiple of four
           "Zh==",          // unused bits set
           "Zm9=",          // unused bits set with one fill character
           "Z g==",         // whitespace
           "Zm9v\n",        // trailing newline
           " Zm9v",         // leading space
           "-_==",          // URL-safe alphabet
           "Zm=v",          // fill inside the data
           "====",          // fill only
           "Z===",          // three fill characters
           "=Zg=",          // fill at the start
           "Zm9vYg==Zg==",  // fill in the middle of the text
           "Zm9v!A==",      // character outside the alphabet
       }) {
    EXPECT_EQ(base64Lese(kaputt), std::nullopt) << '"' << kaputt << '"';
  }
  // The explicit length keeps the NUL as the fourth character; a plain literal would end before
  // it.
  EXPECT_EQ(base64Lese(std::string_view("Zg=\0", 4)), std::nullopt) << "NUL byte";
  EXPECT_EQ(base64Lese("Zm8\xc3\xa4"), std::nullopt) << "non-ASCII";
}

TEST(Krypto, Sha256UndSha1) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256("abc").size(), 32u);
  EXPECT_EQ(hex(sha256("abc")), sha256Hex("abc"));
  EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Krypto, Hex) {
  // The length is needed because the first byte is NUL. 0x0f must keep its leading zero, and 0xa0
  // and 0xff are negative where char is signed.
  EXPECT_EQ(hex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(hex(""), "");
}

TEST(Krypto, ZufallsHex) {
  auto a = zufallsHex(16), b = zufallsHex(16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  // The cast matters because std::isdigit is undefined for negative values other than EOF.
  for (char c : *a) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << c;
  // Two draws of 16 random bytes coincide with a chance of 1 in 2^128, so equality points to a
  // repeating source.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(zufallsBytes(0).value(), "");
  EXPECT_EQ(zufallsBytes(1000).value().size(), 1000u);
}

TEST(Krypto, GleichKonstant) {
  EXPECT_TRUE(gleichKonstant("", ""));
  EXPECT_TRUE(gleichKonstant("abc", "abc"));
  EXPECT_FALSE(gleichKonstant("abc", "abd"));
  EXPECT_FALSE(gleichKonstant("abc", "xbc"));
  EXPECT_FALSE(gleichKonstant("abc", "ab"));
  EXPECT_FALSE(gleichKonstant("", "a"));
  // Both views hold three bytes; a comparison that stopped at the NUL would also call the next
  // pair equal.
  EXPECT_TRUE(gleichKonstant(std::string_view("a\0b", 3), std::string_view("a\0b", 3)));
  EXPECT_FALSE(gleichKonstant(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace quorva
