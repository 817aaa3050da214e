#pragma once
// Typed reading of JSON documents the program did not write (rules, facts
// files): a known key whose value has the wrong type makes the whole document
// invalid (`ok` turns false); absent keys and null leave the field as it was;
// unknown keys are ignored.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/json.h"

namespace quorva {

struct JsonLeser {
  bool ok = true;
  // A key not found exactly is looked up without regard to ASCII letter case
  // (the first such key wins), as a decoder of the Windows facts does.
  bool ohneFall = false;

  // The value at the key, or nullptr when it is absent or null.
  const Json* feld(const Json& o, std::string_view k) {
    const Json* v = o.finde(k);
    if (!v && ohneFall)
      for (const auto& [name, wert] : o.felder())
        if (gleichOhneFall(name, k)) {
          v = &wert;
          break;
        }
    return v && !v->istNull() ? v : nullptr;
  }
  static bool gleichOhneFall(std::string_view a, std::string_view b) {
    auto k = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (k(a[i]) != k(b[i])) return false;
    return true;
  }
  void text(const Json& o, std::string_view k, std::string& aus) {
    if (const Json* v = feld(o, k)) v->istText() ? void(aus = v->text()) : void(ok = false);
  }
  void flag(const Json& o, std::string_view k, bool& aus) {
    if (const Json* v = feld(o, k)) v->istBool() ? void(aus = v->wahr()) : void(ok = false);
  }
  void flag(const Json& o, std::string_view k, std::optional<bool>& aus) {
    if (const Json* v = feld(o, k)) v->istBool() ? void(aus = v->wahr()) : void(ok = false);
  }
  // A whole number written as one (no fraction, no exponent, in range).
  void ganz(const Json& o, std::string_view k, std::optional<long long>& aus) {
    const Json* v = feld(o, k);
    if (!v) return;
    long long w = 0;
    const std::string& t = v->zahlText();
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), w);
    if (!v->istZahl() || ec != std::errc() || p != t.data() + t.size()) {
      ok = false;
      return;
    }
    aus = w;
  }
  void ganz(const Json& o, std::string_view k, long long& aus) {
    std::optional<long long> w;
    ganz(o, k, w);
    if (w) aus = *w;
  }
  void kommazahl(const Json& o, std::string_view k, double& aus) {
    if (const Json* v = feld(o, k)) v->istZahl() ? void(aus = v->alsDouble()) : void(ok = false);
  }
  // The object at the key; nullptr when absent, null or (an error) another type.
  const Json* objekt(const Json& o, std::string_view k) {
    const Json* v = feld(o, k);
    if (v && !v->istObjekt()) {
      ok = false;
      return nullptr;
    }
    return v;
  }
  // Each element of the list at the key through f.
  template <class F>
  void liste(const Json& o, std::string_view k, F&& f) {
    const Json* v = feld(o, k);
    if (!v) return;
    if (!v->istListe()) {
      ok = false;
      return;
    }
    for (const Json& e : v->elemente()) f(e);
  }
  // A list of texts; any other element is an error.
  void texte(const Json& o, std::string_view k, std::vector<std::string>& aus) {
    liste(o, k, [&](const Json& e) { e.istText() ? aus.push_back(e.text()) : void(ok = false); });
  }
};

}  // namespace quorva
