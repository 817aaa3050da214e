#pragma once
// File operations whose guarantees differ between systems.
#include <string>
#include <string_view>

#include "basis/fehler.h"

namespace quorva::plattform {

// Puts the file `von` in the place of `nach` in one step: a reader sees the
// old or the new file, never a missing or half one. `nach` may exist and is
// replaced. The error is the system's text without a prefix.
Ergebnis<> ersetzeDatei(const std::string& von, const std::string& nach);

// Creates or truncates the file (permissions 0644 where the system has them),
// writes exactly these bytes and flushes them to the disk before returning.
// Creates no folders. The error is the system's text without a prefix.
Ergebnis<> schreibeDatei(const std::string& pfad, std::string_view bytes);

}  // namespace quorva::plattform
