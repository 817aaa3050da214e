#pragma once
// The build settings. They are fixed when the program is built; the product
// has no way to change them at run time (that would let anyone feed it rules).
// Tests may set the fields in-process.
#include <string>

namespace quorva {

struct Bau {
  std::string internSchalter;    // "1" makes an internal build
  std::string produktArt;        // "windows": the Windows edition (internal builds only)
  std::string bauStempel;        // this build's stamp, compared as text
  std::string internKanal;       // folder of the internal builds on the maker's server
  std::string server;            // the maker's server, "https://host" without a trailing slash
  std::string regelnSchluessel;  // Ed25519 public key of the signed rules, Base64
  std::string webDomain;         // the maker's web domain; its overlay pages live there
  std::string overlayPfad;       // the word in the path of the maker's master overlay page
  std::string githubApi;         // GitHub's REST API, "https://api.github.com" without a trailing slash
  std::string githubWeb;         // GitHub's web site, "https://github.com" without a trailing slash
};

Bau& bau();

inline constexpr const char* programmVersion = "0.9.12";

inline bool internAn() { return bau().internSchalter == "1"; }
inline bool windowsQuorva() { return internAn() && bau().produktArt == "windows"; }
inline const char* programmName() { return windowsQuorva() ? "Windows Quorva" : "OBS Quorva"; }

}  // namespace quorva
