// The signed rules: the envelope as it comes from the server or the cache, and
// the rules document inside, signed here with a key of this run so that every
// document reaches the reader, and then applied to findings and a log.
#include "analyse/remote.h"
#include "basis/json.h"
#include "basis/krypto.h"
#include "fuzz/gemeinsam.h"
#include "hilfe/signatur.h"
#include "plattform/dateien.h"
#include "windows/stoerer.h"

using namespace quorva;

namespace {

struct Stand {
  test::TestSchluessel schluessel;  // installs itself as the rules key
  std::string log;
};

Stand& stand() {
  static Stand s = [] {
    auto log = plattform::leseDatei(std::string(QUORVA_QUELLE) + "/samples/obs-studio/logs/2025-03-01 20-15-07.txt");
    if (!log) fuzz::befund("no sample log");
    return Stand{{}, std::move(*log)};
  }();
  return s;
}

void anwenden(const analyse::RemoteRegeln& r) {
  analyse::Befund b{.ID = "encoder", .Stufe = "gelb", .Titel = "t"};
  analyse::Ueberschreibe(r, b);
  (void)r.IstAus("encoder");
  (void)r.obsEmpfohlen();
  (void)analyse::zuJson(analyse::LogRegeln(r, stand().log));
  for (const auto& st : windows::stoererListe(&r)) (void)windows::sprachText(st.Warum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  Stand& s = stand();
  fuzz::sprache(n);
  std::string_view text(reinterpret_cast<const char*>(d), n);
  // The input as an envelope: its signature fails unless a found one holds.
  if (auto r = analyse::pruefeSignatur(text)) anwenden(*r);
  // The input as the document of a properly signed envelope.
  auto r = analyse::pruefeSignatur(s.schluessel.umschlag(text));
  if (r.get() != nullptr != analyse::leseRegeln(text).has_value()) fuzz::befund("signed rules read otherwise than the document");
  if (r) anwenden(*r);
  return 0;
}
