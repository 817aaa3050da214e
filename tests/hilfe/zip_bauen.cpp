/*
 * Builds a zip archive in a growing libzip buffer source instead of a file, closes it so that the
 * bytes land in that buffer, and then reads the same source back into a string.
 */
#include "hilfe/zip_bauen.h"

#include <zip.h>

#include <cstdio>

namespace quorva::test {

std::string zipAus(const std::vector<std::pair<std::string, std::string>>& eintraege) {
  zip_error_t f;
  zip_error_init(&f);
  zip_source_t* quelle = zip_source_buffer_create(nullptr, 0, 0, &f);
  zip_t* za = zip_open_from_source(quelle, ZIP_TRUNCATE, &f);
  for (const auto& [name, daten] : eintraege) {
    if (name.ends_with("/")) {
      zip_dir_add(za, name.c_str(), ZIP_FL_ENC_RAW);
      continue;
    }
    // The entries' bytes are read when the archive is closed, below: they stay in eintraege till then.
    zip_source_t* q = zip_source_buffer(za, daten.data(), daten.size(), 0);
    zip_file_add(za, name.c_str(), q, ZIP_FL_ENC_RAW);
  }
  // zip_close gives up the archive's hold on the source; this extra reference keeps the buffer
  // readable afterwards, until zip_source_free below.
  zip_source_keep(quelle);
  zip_close(za);
  zip_source_open(quelle);
  zip_source_seek(quelle, 0, SEEK_END);
  auto n = zip_source_tell(quelle);
  zip_source_seek(quelle, 0, SEEK_SET);
  std::string aus(static_cast<std::size_t>(n), '\0');
  zip_source_read(quelle, aus.data(), static_cast<zip_uint64_t>(n));
  zip_source_close(quelle);
  zip_source_free(quelle);
  return aus;
}

}  // namespace quorva::test
