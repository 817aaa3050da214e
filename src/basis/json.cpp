#include "basis/json.h"

// Every x86-64 processor has SSE2; RapidJSON then scans strings and blanks 16
// bytes at a time. Its aligned loads may read past the terminating NUL within
// the same 16 bytes, which the reader's padded buffer keeps inside our memory.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "basis/sprache.h"

namespace quorva {

// ---------------------------------------------------------------------------
// Value

namespace {

const std::string& leererText() {
  static const std::string leer;
  return leer;
}

const Json& nullWert() {
  static const Json n;
  return n;
}

std::string ganzzahlText(long long z) {
  char puffer[32];
  auto [ende, fehlerCode] = std::to_chars(puffer, puffer + sizeof puffer, z);
  (void)fehlerCode;
  return std::string(puffer, ende);
}

std::string ganzzahlText(unsigned long long z) {
  char puffer[32];
  auto [ende, fehlerCode] = std::to_chars(puffer, puffer + sizeof puffer, z);
  (void)fehlerCode;
  return std::string(puffer, ende);
}

bool istZiffer(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Json::Json(long long z) : typ_(Typ::Zahl), text_(ganzzahlText(z)) {}
Json::Json(unsigned long long z) : typ_(Typ::Zahl), text_(ganzzahlText(z)) {}

Json::Json(double z) : typ_(Typ::Zahl) {
  if (!std::isfinite(z)) {
    // JSON has no NaN or infinity. A statistic that is not a number yet (a
    // rate before the first sample) still reads as a number this way.
    text_ = "0";
    return;
  }
  char puffer[64];
  auto [ende, fehlerCode] = std::to_chars(puffer, puffer + sizeof puffer, z);
  (void)fehlerCode;
  text_.assign(puffer, ende);
}

Json::Json(std::vector<std::string> texte) : typ_(Typ::Liste), liste_() {
  liste_.reserve(texte.size());
  for (auto& t : texte) liste_.emplace_back(std::move(t));
}

void Json::leere() noexcept {
  switch (typ_) {
    case Typ::Liste: liste_.~vector(); break;
    case Typ::Objekt: felder_.~vector(); break;
    default: text_.~basic_string();
  }
}

void Json::uebernimm(Json&& o) noexcept {
  typ_ = o.typ_;
  bool_ = o.bool_;
  karte_ = o.karte_;
  switch (typ_) {
    case Typ::Liste: new (&liste_) std::vector<Json>(std::move(o.liste_)); break;
    case Typ::Objekt: new (&felder_) std::vector<Feld>(std::move(o.felder_)); break;
    default: new (&text_) std::string(std::move(o.text_));
  }
}

void Json::uebernimm(const Json& o) {
  typ_ = o.typ_;
  bool_ = o.bool_;
  karte_ = o.karte_;
  switch (typ_) {
    case Typ::Liste: new (&liste_) std::vector<Json>(o.liste_); break;
    case Typ::Objekt: new (&felder_) std::vector<Feld>(o.felder_); break;
    default: new (&text_) std::string(o.text_);
  }
}

void Json::wechsle(Typ typ) noexcept {
  leere();
  typ_ = typ;
  bool_ = false;
  karte_ = false;
  switch (typ_) {
    case Typ::Liste: new (&liste_) std::vector<Json>(); break;
    case Typ::Objekt: new (&felder_) std::vector<Feld>(); break;
    default: new (&text_) std::string();
  }
}

// The member the initialiser made is ended at once; uebernimm builds the
// right one. A copy that throws (out of memory) has built nothing to end.
Json::Json(const Json& o) : text_() {
  text_.~basic_string();
  uebernimm(o);
}

Json::Json(Json&& o) noexcept : text_() {
  text_.~basic_string();
  uebernimm(std::move(o));
}

// Through a temporary: the source may live inside this value.
Json& Json::operator=(const Json& o) {
  if (this != &o) *this = Json(o);
  return *this;
}

Json& Json::operator=(Json&& o) noexcept {
  if (this != &o) {
    Json zwischen(std::move(o));
    leere();
    uebernimm(std::move(zwischen));
  }
  return *this;
}

Json::~Json() { leere(); }

Json Json::zahl(std::string geschrieben) {
  Json j(std::move(geschrieben));
  j.typ_ = Typ::Zahl;
  return j;
}

Json Json::liste(std::vector<Json> elemente) {
  Json j;
  j.wechsle(Typ::Liste);
  j.liste_ = std::move(elemente);
  return j;
}

Json Json::objekt(std::vector<Feld> felder) {
  Json j;
  j.wechsle(Typ::Objekt);
  j.felder_ = std::move(felder);
  return j;
}

Json Json::karte(std::vector<Feld> felder) {
  Json j = objekt(std::move(felder));
  j.karte_ = true;
  return j;
}

const std::string& Json::text() const { return typ_ == Typ::Text ? text_ : leererText(); }
const std::string& Json::zahlText() const { return typ_ == Typ::Zahl ? text_ : leererText(); }

namespace {

// A number text that from_chars found out of range: huge (infinity) or tiny (zero)?
double ausserhalbBereich(std::string_view t) {
  bool negativ = !t.empty() && t[0] == '-';
  std::size_t i = negativ ? 1 : 0;
  bool vorPunkt = true, gefunden = false;
  long long vorkomma = 0, fuehrendeNullenNachPunkt = 0;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    char c = t[i];
    if (c == '.') {
      vorPunkt = false;
    } else if (istZiffer(c)) {
      if (c != '0') gefunden = true;
      if (vorPunkt && gefunden) ++vorkomma;
      if (!vorPunkt && !gefunden) ++fuehrendeNullenNachPunkt;
    }
  }
  // Position of the first significant digit relative to the decimal point.
  long long stellen = vorkomma > 0 ? vorkomma : -fuehrendeNullenNachPunkt;
  long long exponent = 0;
  if (i < t.size()) {
    ++i;
    bool expNegativ = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegativ = t[i++] == '-';
    for (; i < t.size() && istZiffer(t[i]); ++i) exponent = std::min(exponent * 10 + (t[i] - '0'), 1LL << 40);
    if (expNegativ) exponent = -exponent;
  }
  double betrag = (gefunden && stellen + exponent > 0) ? HUGE_VAL : 0.0;
  return negativ ? -betrag : betrag;
}

}  // namespace

double Json::alsDouble() const {
  if (typ_ != Typ::Zahl) return 0;
  double d = 0;
  const char* anfang = text_.data();
  const char* ende = anfang + text_.size();
  auto [p, fehlerCode] = std::from_chars(anfang, ende, d);
  (void)p;
  if (fehlerCode == std::errc::result_out_of_range) return ausserhalbBereich(text_);
  if (fehlerCode != std::errc()) return 0;
  return d;
}

long long Json::alsInt() const {
  if (typ_ != Typ::Zahl) return 0;
  const char* anfang = text_.data();
  const char* ende = anfang + text_.size();
  long long z = 0;
  auto [p, fehlerCode] = std::from_chars(anfang, ende, z);
  if (fehlerCode == std::errc() && p == ende) return z;
  if (fehlerCode == std::errc::result_out_of_range && std::all_of(anfang + (*anfang == '-'), ende, istZiffer))
    return *anfang == '-' ? LLONG_MIN : LLONG_MAX;
  double d = alsDouble();
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (d >= 9223372036854775808.0) return LLONG_MAX;
  if (d <= -9223372036854775808.0) return LLONG_MIN;
  return static_cast<long long>(d);
}

const std::vector<Json>& Json::elemente() const {
  static const std::vector<Json> leer;
  return typ_ == Typ::Liste ? liste_ : leer;
}

std::vector<Json>& Json::elemente() {
  if (typ_ != Typ::Liste) wechsle(Typ::Liste);
  return liste_;
}

const std::vector<Json::Feld>& Json::felder() const {
  static const std::vector<Feld> leer;
  return typ_ == Typ::Objekt ? felder_ : leer;
}

std::vector<Json::Feld>& Json::felder() {
  if (typ_ != Typ::Objekt) wechsle(Typ::Objekt);
  return felder_;
}

const Json* Json::finde(std::string_view schluessel) const {
  if (typ_ != Typ::Objekt) return nullptr;
  for (const auto& [k, w] : felder_)
    if (k == schluessel) return &w;
  return nullptr;
}

Json* Json::finde(std::string_view schluessel) {
  return const_cast<Json*>(static_cast<const Json&>(*this).finde(schluessel));
}

const Json& Json::operator[](std::string_view schluessel) const {
  const Json* w = finde(schluessel);
  return w ? *w : nullWert();
}

Json& Json::setze(std::string_view schluessel, Json wert) {
  auto& f = felder();
  for (auto& [k, w] : f) {
    if (k == schluessel) {
      w = std::move(wert);
      return w;
    }
  }
  f.emplace_back(std::string(schluessel), std::move(wert));
  return f.back().second;
}

bool Json::entferne(std::string_view schluessel) {
  if (typ_ != Typ::Objekt) return false;
  auto n = std::erase_if(felder_, [&](const Feld& f) { return f.first == schluessel; });
  return n > 0;
}

Json& Json::anhaengen(Json wert) {
  auto& l = elemente();
  l.push_back(std::move(wert));
  return l.back();
}

std::size_t Json::groesse() const {
  if (typ_ == Typ::Liste) return liste_.size();
  if (typ_ == Typ::Objekt) return felder_.size();
  return 0;
}

bool operator==(const Json& a, const Json& b) {
  if (a.typ_ != b.typ_) return false;
  switch (a.typ_) {
    case Json::Typ::Null: return true;
    case Json::Typ::Bool: return a.bool_ == b.bool_;
    case Json::Typ::Zahl:
    case Json::Typ::Text: return a.text_ == b.text_;
    case Json::Typ::Liste: return a.liste_ == b.liste_;
    case Json::Typ::Objekt: return a.felder_ == b.felder_;
  }
  return false;
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {

// Length of the well-formed UTF-8 sequence at p (at most `rest` bytes), or 0
// when the byte at p does not start one. Same rules as Go's decoder: no
// overlong forms, no surrogates, nothing above U+10FFFF.
inline std::size_t utf8Laenge(const unsigned char* p, std::size_t rest) {
  unsigned char b = p[0];
  if (b < 0x80) return 1;
  auto folge = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < rest && p[i] >= lo && p[i] <= hi;
  };
  if (b >= 0xC2 && b <= 0xDF) return folge(1) ? 2 : 0;
  if (b == 0xE0) return folge(1, 0xA0) && folge(2) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return folge(1) && folge(2) ? 3 : 0;
  if (b == 0xED) return folge(1, 0x80, 0x9F) && folge(2) ? 3 : 0;
  if (b == 0xF0) return folge(1, 0x90) && folge(2) && folge(3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return folge(1) && folge(2) && folge(3) ? 4 : 0;
  if (b == 0xF4) return folge(1, 0x80, 0x8F) && folge(2) && folge(3) ? 4 : 0;
  return 0;
}

}  // namespace

bool istUtf8(std::string_view text) {
  const auto* u = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t l = utf8Laenge(u + i, text.size() - i);
    if (l == 0) return false;
    i += l;
  }
  return true;
}

namespace {

constexpr std::string_view ersatzZeichen = "\xEF\xBF\xBD";  // U+FFFD

// A text from the reader with every invalid byte replaced by U+FFFD. A
// surrogate code point (ED A0..BF xx, what a lone "\udc00" escape decodes to)
// becomes one U+FFFD, as it stood for one character.
std::string repariereUtf8(const char* s, std::size_t n) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  std::size_t i = 0;
  while (i < n) {
    if (u[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t l = utf8Laenge(u + i, n - i);
    if (l == 0) break;
    i += l;
  }
  if (i == n) return std::string(s, n);
  std::string aus(s, i);
  aus.reserve(n + 8);
  while (i < n) {
    std::size_t l = utf8Laenge(u + i, n - i);
    if (l > 0) {
      aus.append(s + i, l);
      i += l;
    } else if (u[i] == 0xED && i + 2 < n && u[i + 1] >= 0xA0 && u[i + 1] <= 0xBF && u[i + 2] >= 0x80 &&
               u[i + 2] <= 0xBF) {
      aus += ersatzZeichen;
      i += 3;
    } else {
      aus += ersatzZeichen;
      ++i;
    }
  }
  return aus;
}

// ---------------------------------------------------------------------------
// Reader

// Numbers that the first pass had to replace (see bereiteVor), by their
// position among all numbers of the document.
using Ersatzliste = std::vector<std::pair<std::size_t, std::string>>;

// Values wait on one stack until their container closes; then they move into
// a vector of exactly the right size. That keeps allocations to one per
// container and reuses the stack's memory for the whole document.
class Bauer : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Bauer> {
 public:
  explicit Bauer(const Ersatzliste* ersatz) : ersatz_(ersatz) {
    stapel_.reserve(256);
    offen_.reserve(32);
  }

  bool zuTief = false;

  Json wurzel() { return stapel_.empty() ? Json() : std::move(stapel_.front().second); }

  bool Null() { return wert(Json()); }
  bool Bool(bool b) { return wert(Json(b)); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    if (ersatz_ && naechsterErsatz_ < ersatz_->size() && (*ersatz_)[naechsterErsatz_].first == zahlNummer_) {
      ++zahlNummer_;
      return wert(Json::zahl((*ersatz_)[naechsterErsatz_++].second));
    }
    ++zahlNummer_;
    return wert(Json::zahl(std::string(s, n)));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) { return wert(Json(repariereUtf8(s, n))); }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    schluessel_ = repariereUtf8(s, n);
    return true;
  }
  bool StartObject() { return oeffne(); }
  bool StartArray() { return oeffne(); }
  bool EndObject(rapidjson::SizeType) {
    std::size_t anfang = offen_.back();
    offen_.pop_back();
    std::vector<Json::Feld> f(std::make_move_iterator(stapel_.begin() + static_cast<std::ptrdiff_t>(anfang)),
                              std::make_move_iterator(stapel_.end()));
    stapel_.resize(anfang);
    entdoppele(f);
    stapel_.back().second = Json::objekt(std::move(f));
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    std::size_t anfang = offen_.back();
    offen_.pop_back();
    std::vector<Json> l;
    l.reserve(stapel_.size() - anfang);
    for (std::size_t i = anfang; i < stapel_.size(); ++i) l.push_back(std::move(stapel_[i].second));
    stapel_.resize(anfang);
    stapel_.back().second = Json::liste(std::move(l));
    return true;
  }

 private:
  bool wert(Json w) {
    stapel_.emplace_back(std::move(schluessel_), std::move(w));
    schluessel_.clear();
    return true;
  }
  bool oeffne() {
    if (offen_.size() >= jsonMaxTiefe) {
      zuTief = true;
      return false;
    }
    wert(Json());  // the container's place, filled when it closes
    offen_.push_back(stapel_.size());
    return true;
  }

  // A later duplicate key replaces the value of the first one and disappears.
  static void entdoppele(std::vector<Json::Feld>& f) {
    std::size_t n = f.size();
    if (n < 2) return;
    bool doppelt = false;
    if (n <= 16) {
      for (std::size_t j = 1; j < n && !doppelt; ++j)
        for (std::size_t i = 0; i < j && !doppelt; ++i) doppelt = f[i].first == f[j].first;
      if (!doppelt) return;
    }
    std::unordered_map<std::string_view, std::size_t> erstes;
    erstes.reserve(n);
    std::vector<std::size_t> ziel(n);  // index of the field that keeps the value
    for (std::size_t j = 0; j < n; ++j) {
      auto [it, neu] = erstes.try_emplace(f[j].first, j);
      ziel[j] = it->second;
      if (!neu) doppelt = true;
    }
    if (!doppelt) return;
    for (std::size_t j = 0; j < n; ++j)
      if (ziel[j] != j) f[ziel[j]].second = std::move(f[j].second);
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (ziel[j] == j) {
        if (k != j) f[k] = std::move(f[j]);
        ++k;
      }
    }
    f.resize(k);
  }

  std::vector<Json::Feld> stapel_;
  std::vector<std::size_t> offen_;  // where the values of each open container begin
  std::string schluessel_;
  const Ersatzliste* ersatz_;
  std::size_t zahlNummer_ = 0;
  std::size_t naechsterErsatz_ = 0;
};

bool istLeerraum(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexWert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int hex4(std::string_view t, std::size_t i) {
  if (i + 4 > t.size()) return -1;
  int w = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    int h = hexWert(t[i + k]);
    if (h < 0) return -1;
    w = w * 16 + h;
  }
  return w;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool istJsonZahl(std::string_view t) {
  std::size_t i = 0, n = t.size();
  auto ziffern = [&] {
    std::size_t a = i;
    while (i < n && istZiffer(t[i])) ++i;
    return i > a;
  };
  if (i < n && t[i] == '-') ++i;
  if (i < n && t[i] == '0') {
    ++i;
  } else if (i >= n || !ziffern()) {
    return false;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (!ziffern()) return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!ziffern()) return false;
  }
  return i == n;
}

// RapidJSON refuses two things JSON allows: a lone high surrogate escape
// ("\ud83d" not followed by a low one) and numbers beyond the double range
// (1e400, 400 digits). This pass, run only after such a refusal, rewrites a
// copy of the input without changing any offsets: the escape becomes "\ufffd",
// the number becomes "0" and blanks, its text is kept in `ersatz`.
std::string bereiteVor(std::string_view ein, Ersatzliste& ersatz) {
  std::string t(ein);
  std::size_t zahlNummer = 0;
  std::size_t i = 0, n = t.size();
  while (i < n) {
    char c = t[i];
    if (c == '"') {
      ++i;
      while (i < n && t[i] != '"') {
        if (t[i] != '\\') {
          ++i;
          continue;
        }
        if (i + 1 < n && t[i + 1] == 'u') {
          int cp = hex4(t, i + 2);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            int cp2 = (i + 7 < n && t[i + 6] == '\\' && t[i + 7] == 'u') ? hex4(t, i + 8) : -1;
            if (cp2 >= 0xDC00 && cp2 <= 0xDFFF) {
              i += 12;
            } else {
              t.replace(i + 2, 4, "fffd");
              i += 6;
            }
            continue;
          }
          i += cp >= 0 ? 6 : 2;
          continue;
        }
        i += 2;
      }
      ++i;
    } else if (c == '-' || istZiffer(c)) {
      std::size_t anfang = i;
      long long ganzStellen = 0, exponent = 0;
      int teil = 0;  // 0 integer part, 1 fraction, 2 exponent
      bool expNegativ = false;
      if (c == '-') ++i;
      for (; i < n; ++i) {
        char z = t[i];
        if (istZiffer(z)) {
          if (teil == 0) ++ganzStellen;
          else if (teil == 2) exponent = std::min(exponent * 10 + (z - '0'), 1LL << 40);
        } else if (z == '.' && teil == 0) {
          teil = 1;
        } else if ((z == 'e' || z == 'E') && teil < 2) {
          teil = 2;
          if (i + 1 < n && (t[i + 1] == '+' || t[i + 1] == '-')) expNegativ = t[++i] == '-';
        } else {
          break;
        }
      }
      // Generous limits: a replaced number reads back unchanged either way.
      if ((ganzStellen > 300 || (!expNegativ && exponent > 300)) && istJsonZahl(std::string_view(t).substr(anfang, i - anfang))) {
        ersatz.emplace_back(zahlNummer, t.substr(anfang, i - anfang));
        t[anfang] = '0';
        std::fill(t.begin() + static_cast<std::ptrdiff_t>(anfang) + 1, t.begin() + static_cast<std::ptrdiff_t>(i), ' ');
      }
      ++zahlNummer;
    } else {
      ++i;
    }
  }
  return t;
}

std::string mitStelle(std::string format, std::size_t stelle) {
  auto pos = format.find("%d");
  if (pos != std::string::npos) format.replace(pos, 2, std::to_string(stelle));
  return format;
}

std::string fehlerDetail(rapidjson::ParseErrorCode code) {
  using namespace rapidjson;
  switch (code) {
    case kParseErrorDocumentEmpty: return T("kein Inhalt", "no content");
    case kParseErrorDocumentRootNotSingular:
      return T("weitere Zeichen nach dem Ende", "more characters after the end");
    case kParseErrorValueInvalid: return T("ungültiger Wert", "invalid value");
    case kParseErrorObjectMissName: return T("Schlüssel erwartet", "key expected");
    case kParseErrorObjectMissColon: return T("Doppelpunkt erwartet", "colon expected");
    case kParseErrorObjectMissCommaOrCurlyBracket: return T("Komma oder } erwartet", "comma or } expected");
    case kParseErrorArrayMissCommaOrSquareBracket: return T("Komma oder ] erwartet", "comma or ] expected");
    case kParseErrorStringUnicodeEscapeInvalidHex:
      return T("ungültige \\u-Sequenz", "invalid \\u escape");
    case kParseErrorStringUnicodeSurrogateInvalid:
      return T("ungültiges Surrogatpaar", "invalid surrogate pair");
    case kParseErrorStringEscapeInvalid:
      return T("ungültiges Escape- oder Steuerzeichen im Text", "invalid escape or control character in a string");
    case kParseErrorStringMissQuotationMark:
      return T("Text ohne schließendes Anführungszeichen", "string without closing quotation mark");
    case kParseErrorStringInvalidEncoding: return T("ungültige Kodierung", "invalid encoding");
    case kParseErrorNumberTooBig: return T("Zahl zu groß", "number too large");
    case kParseErrorNumberMissFraction:
      return T("Ziffer nach dem Dezimalpunkt erwartet", "digit expected after the decimal point");
    case kParseErrorNumberMissExponent: return T("Ziffer im Exponenten erwartet", "digit expected in the exponent");
    default: return T("Syntaxfehler", "syntax error");
  }
}

Fehler leseFehler(std::size_t stelle, std::string detail) {
  return Fehler{mitStelle(T("Ungültiges JSON an Stelle %d: ", "Invalid JSON at offset %d: "), stelle) + detail};
}

// In situ: strings and numbers are decoded inside a copy of the input instead
// of through a second buffer.
constexpr unsigned leseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag |
                               rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag;

// A writable copy of the text for the in-situ reader, ended by NUL and padded
// for the 16-byte loads. A NUL byte inside the text ends it for the reader
// too; the check for trailing characters then finds it.
std::string arbeitskopie(std::string_view text) {
  std::string k;
  k.reserve(text.size() + 32);
  k.assign(text);
  return k;
}

Ergebnis<Json> lese(std::string_view eingabe, bool restErlaubt) {
  std::size_t versatz = 0;
  if (eingabe.starts_with("\xEF\xBB\xBF")) {
    eingabe.remove_prefix(3);
    versatz = 3;
  }
  Ersatzliste ersatz;
  std::string text = arbeitskopie(eingabe);
  for (int versuch = 0;; ++versuch) {
    Bauer bauer(versuch == 0 ? nullptr : &ersatz);
    rapidjson::InsituStringStream q(text.data());
    rapidjson::Reader leser;
    rapidjson::ParseResult r = leser.Parse<leseFlags>(q, bauer);
    if (!r) {
      auto code = r.Code();
      if (versuch == 0 &&
          (code == rapidjson::kParseErrorStringUnicodeSurrogateInvalid || code == rapidjson::kParseErrorNumberTooBig)) {
        text = arbeitskopie(bereiteVor(eingabe, ersatz));
        continue;
      }
      if (bauer.zuTief) {
        return std::unexpected(leseFehler(
            r.Offset() + versatz,
            mitStelle(T("mehr als %d Ebenen verschachtelt", "nested deeper than %d levels"), jsonMaxTiefe)));
      }
      return std::unexpected(leseFehler(r.Offset() + versatz, fehlerDetail(code)));
    }
    if (!restErlaubt) {
      std::size_t i = q.Tell();
      while (i < text.size() && istLeerraum(text[i])) ++i;
      if (i < text.size())
        return std::unexpected(leseFehler(i + versatz, fehlerDetail(rapidjson::kParseErrorDocumentRootNotSingular)));
    }
    return bauer.wurzel();
  }
}

// ---------------------------------------------------------------------------
// Writer

// What a byte needs in a JSON string: 0 copy, 1 escape, 2 HTML escape,
// 3 start of a multi-byte sequence (or an invalid byte). One table with and
// one without HTML escaping.
constexpr std::array<unsigned char, 256> zeichenArten(bool html) {
  std::array<unsigned char, 256> a{};
  for (int i = 0; i < 0x20; ++i) a[i] = 1;
  a['"'] = 1;
  a['\\'] = 1;
  if (html) {
    a['<'] = 2;
    a['>'] = 2;
    a['&'] = 2;
  }
  for (int i = 0x80; i < 0x100; ++i) a[i] = 3;
  return a;
}
constexpr std::array<unsigned char, 256> artMitHtml = zeichenArten(true);
constexpr std::array<unsigned char, 256> artOhneHtml = zeichenArten(false);

constexpr char hexZiffern[] = "0123456789abcdef";

void schreibeText(std::string& aus, std::string_view s, bool htmlEscape) {
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  const auto& zeichenArt = htmlEscape ? artMitHtml : artOhneHtml;
  aus += '"';
  std::size_t i = 0;
  while (i < n) {
    std::size_t lauf = i;
    while (lauf < n && zeichenArt[u[lauf]] == 0) ++lauf;
    aus.append(s.data() + i, lauf - i);
    i = lauf;
    if (i >= n) break;
    unsigned char b = u[i];
    switch (zeichenArt[b]) {
      case 1:
        switch (b) {
          case '"': aus += "\\\""; break;
          case '\\': aus += "\\\\"; break;
          case '\n': aus += "\\n"; break;
          case '\r': aus += "\\r"; break;
          case '\t': aus += "\\t"; break;
          case '\b': aus += "\\b"; break;
          case '\f': aus += "\\f"; break;
          default: {
            char e[] = {'\\', 'u', '0', '0', hexZiffern[b >> 4], hexZiffern[b & 0xF]};
            aus.append(e, sizeof e);
          }
        }
        ++i;
        break;
      case 2: {
        char e[] = {'\\', 'u', '0', '0', hexZiffern[b >> 4], hexZiffern[b & 0xF]};
        aus.append(e, sizeof e);
        ++i;
        break;
      }
      default: {
        std::size_t l = utf8Laenge(u + i, n - i);
        if (l == 0) {
          aus += "\\ufffd";
          ++i;
        } else if (l == 3 && b == 0xE2 && u[i + 1] == 0x80 && (u[i + 2] == 0xA8 || u[i + 2] == 0xA9)) {
          // Line and paragraph separator end a line in JavaScript source.
          aus += u[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
          i += 3;
        } else {
          aus.append(s.data() + i, l);
          i += l;
        }
      }
    }
  }
  aus += '"';
}

class Schreiber {
 public:
  Schreiber(std::string& aus, const SchreibArt& art) : aus_(aus), art_(art) {}

  void wert(const Json& w, int ebene) {
    switch (w.typ()) {
      case Json::Typ::Null: aus_ += "null"; break;
      case Json::Typ::Bool: aus_ += w.wahr() ? "true" : "false"; break;
      case Json::Typ::Zahl: aus_ += w.zahlText(); break;
      case Json::Typ::Text: schreibeText(aus_, w.text(), art_.htmlEscape); break;
      case Json::Typ::Liste: liste(w.elemente(), ebene); break;
      case Json::Typ::Objekt: objekt(w.felder(), ebene, art_.sortiert || w.istKarte()); break;
    }
  }

 private:
  void zeile(int ebene) {
    aus_ += '\n';
    aus_.append(static_cast<std::size_t>(ebene) * static_cast<std::size_t>(art_.einzug), ' ');
  }

  void liste(const std::vector<Json>& l, int ebene) {
    if (l.empty()) {
      aus_ += "[]";
      return;
    }
    aus_ += '[';
    bool erstes = true;
    for (const Json& e : l) {
      if (!erstes) aus_ += ',';
      erstes = false;
      if (art_.einzug > 0) zeile(ebene + 1);
      wert(e, ebene + 1);
    }
    if (art_.einzug > 0) zeile(ebene);
    aus_ += ']';
  }

  void feld(const Json::Feld& f, int ebene, bool erstes) {
    if (!erstes) aus_ += ',';
    if (art_.einzug > 0) zeile(ebene + 1);
    schreibeText(aus_, f.first, art_.htmlEscape);
    aus_ += art_.einzug > 0 ? ": " : ":";
    wert(f.second, ebene + 1);
  }

  void objekt(const std::vector<Json::Feld>& f, int ebene, bool sortiert) {
    if (f.empty()) {
      aus_ += "{}";
      return;
    }
    aus_ += '{';
    auto vorKey = [](const Json::Feld& a, const Json::Feld& b) { return a.first < b.first; };
    if (sortiert && !std::is_sorted(f.begin(), f.end(), vorKey)) {
      // The order goes on a stack shared by all levels: no allocation per object.
      std::size_t anfang = reihe_.size();
      for (const auto& x : f) reihe_.push_back(&x);
      // Byte order: std::string compares its chars as unsigned. Stable, so
      // duplicate keys of a built object keep their order.
      auto vor = [](const Json::Feld* a, const Json::Feld* b) { return a->first < b->first; };
      auto von = reihe_.begin() + static_cast<std::ptrdiff_t>(anfang);
      if (f.size() <= 24) {
        for (auto i = von + 1; i != reihe_.end(); ++i)
          for (auto j = i; j != von && vor(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
      } else {
        std::stable_sort(von, reihe_.end(), vor);
      }
      for (std::size_t i = anfang; i < anfang + f.size(); ++i) feld(*reihe_[i], ebene, i == anfang);
      reihe_.resize(anfang);
    } else {
      bool erstes = true;
      for (const auto& x : f) {
        feld(x, ebene, erstes);
        erstes = false;
      }
    }
    if (art_.einzug > 0) zeile(ebene);
    aus_ += '}';
  }

  std::string& aus_;
  const SchreibArt& art_;
  std::vector<const Json::Feld*> reihe_;
};

}  // namespace

Ergebnis<Json> leseJson(std::string_view eingabe) { return lese(eingabe, false); }

Ergebnis<Json> leseJsonAnfang(std::string_view eingabe) { return lese(eingabe, true); }

namespace {

// The length of the written text when no character needs escaping. Reserving
// it up front spares a large document the copies of a growing string.
std::size_t schaetzeLaenge(const Json& w, std::size_t ebene, std::size_t einzug) {
  switch (w.typ()) {
    case Json::Typ::Null: return 4;
    case Json::Typ::Bool: return 5;
    case Json::Typ::Zahl: return w.zahlText().size();
    case Json::Typ::Text: return w.text().size() + 2;
    case Json::Typ::Liste: {
      std::size_t n = 2 + (einzug ? 1 + ebene * einzug : 0);
      for (const Json& e : w.elemente()) n += 1 + (einzug ? 1 + (ebene + 1) * einzug : 0) + schaetzeLaenge(e, ebene + 1, einzug);
      return n;
    }
    case Json::Typ::Objekt: {
      std::size_t n = 2 + (einzug ? 1 + ebene * einzug : 0);
      for (const auto& [k, e] : w.felder())
        n += k.size() + 4 + (einzug ? 2 + (ebene + 1) * einzug : 0) + schaetzeLaenge(e, ebene + 1, einzug);
      return n;
    }
  }
  return 0;
}

}  // namespace

std::string schreibeJson(const Json& wert, const SchreibArt& art) {
  std::string aus;
  if (wert.istListe() || wert.istObjekt()) {
    std::size_t n = schaetzeLaenge(wert, 0, static_cast<std::size_t>(std::max(art.einzug, 0)));
    aus.reserve(n + n / 16 + 16);
  }
  Schreiber(aus, art).wert(wert, 0);
  if (art.zeilenende) aus += '\n';
  return aus;
}

std::string jsonText(std::string_view text) {
  std::string aus;
  aus.reserve(text.size() + 2);
  schreibeText(aus, text, false);
  return aus;
}

}  // namespace quorva
