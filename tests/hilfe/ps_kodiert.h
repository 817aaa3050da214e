#pragma once
// The script a PowerShell command carries as -EncodedCommand (UTF-16LE in
// Base64), read back as PowerShell reads it.
#include <algorithm>
#include <string>

#include "basis/krypto.h"
#include "basis/pfad.h"
#include "plattform/prozesse.h"

namespace quorva::test {

// "" when the command carries no such script or it does not decode.
inline std::string psSkriptAus(const plattform::Befehl& b) {
  auto it = std::find(b.argumente.begin(), b.argumente.end(), "-EncodedCommand");
  if (it == b.argumente.end() || it + 1 == b.argumente.end()) return "";
  auto bytes = base64Lese(*(it + 1));
  if (!bytes || bytes->size() % 2 != 0) return "";
  std::u16string breit;
  for (std::size_t i = 0; i < bytes->size(); i += 2)
    breit += static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                   (static_cast<unsigned char>((*bytes)[i + 1]) << 8));
  return pfad_detail::zuUtf8(breit);
}

}  // namespace quorva::test
