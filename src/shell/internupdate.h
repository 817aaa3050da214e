#pragma once
// The internal-build update channel: internal builds update to the newest
// internal build that the maker's signed manifest "stand.json" names in the
// channel folder of the build setting `internKanal`. Outside internal builds,
// or without a channel, nothing here contacts the server.
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace quorva::shell {

struct internDatei {
  std::string Datei;   // "datei": file name inside the channel folder
  std::string Sha256;  // "sha256": its SHA-256 as hexadecimal text
};

struct internStand {
  std::string Bau;      // "bau": the newest internal build's stamp
  internDatei Windows;  // "windows": the Windows edition's file
  internDatei Obs;      // "obs": the OBS edition's file

  // This edition's entry.
  const internDatei& meine() const;
};

// The channel folder's address on the maker's server, ending in "/".
std::string internBasis();
// The manifest as verified now (downloaded anew at each call); none outside
// internal builds, without a channel, or for anything that fails to verify.
std::optional<internStand> ladeInternStand();
// A downloaded manifest: a signed envelope under the built-in key whose data
// is an internStand with a non-empty "bau"; none for anything else.
std::optional<internStand> pruefeInternStand(std::string_view bytes);
// The manifest exists, this build has a stamp, and the manifest's stamp is
// greater in a plain byte-wise comparison (stamps have one fixed width, see
// the build's configuration).
bool internNeuer(const std::optional<internStand>& stand);

// Handler of "/api/win/update-stand": {"bau": this build's stamp, "neu": the
// newer manifest's stamp or ""}. Never an error.
Ergebnis<Json> internUpdateStand(App& app, const Anfrage& anfrage);
// Handler of "/api/win/update".
Ergebnis<Json> internUpdate(App& app, const Anfrage& anfrage);
// The update to this manifest's build ({"ok": true} or the error), for the
// routes that have already fetched it.
Ergebnis<Json> internUpdateMit(App& app, const std::optional<internStand>& stand);

}  // namespace quorva::shell
