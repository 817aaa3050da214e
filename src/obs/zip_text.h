#pragma once
// The reader's message for a libzip error code (backups and unpacking).
#include <zip.h>

#include <string>

#include "basis/fehler.h"
#include "obs/sicherung.h"

namespace quorva::obs {

inline std::string zipFehlerText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

// Entry count, unpacked size and packing ratio of an archive within the
// limits; the error names the first one passed. Checked before anything is
// written, so a refused archive changes nothing.
Ergebnis<> pruefeEntpackGrenzen(zip_t* za, const EntpackGrenzen& grenzen);

}  // namespace quorva::obs
