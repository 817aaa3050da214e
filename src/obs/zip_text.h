#pragma once
// The reader's message for a libzip error code (backups and unpacking).
#include <zip.h>

#include <string>

namespace quorva::obs {

inline std::string zipFehlerText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

}  // namespace quorva::obs
