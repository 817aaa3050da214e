#pragma once
// An Ed25519 key pair made at test time, to sign rules envelopes and
// manifests the way the maker does. Installs its public key as the build's
// rules key for the lifetime of the object.
#include <string>
#include <string_view>

namespace quorva::test {

class TestSchluessel {
 public:
  TestSchluessel();   // generates the pair and sets bau().regelnSchluessel
  ~TestSchluessel();  // restores the previous key
  TestSchluessel(const TestSchluessel&) = delete;
  TestSchluessel& operator=(const TestSchluessel&) = delete;

  std::string oeffentlichBase64() const;
  std::string signiere(std::string_view nachricht) const;  // 64 raw bytes
  // {"daten": base64(dokument), "signatur": base64(signature)}
  std::string umschlag(std::string_view dokument) const;

 private:
  void* schluessel_ = nullptr;  // EVP_PKEY
  std::string alt_;
};

}  // namespace quorva::test
