#pragma once
// Failures are values: an operation returns its result or a Fehler whose text
// is the finished, localised message for the user. Nothing is thrown across
// module boundaries; library exceptions are caught where the library is used.
#include <expected>
#include <string>
#include <utility>

namespace quorva {

struct Fehler {
  std::string text;
};

template <class T = void>
using Ergebnis = std::expected<T, Fehler>;

inline std::unexpected<Fehler> fehler(std::string text) { return std::unexpected(Fehler{std::move(text)}); }

}  // namespace quorva
