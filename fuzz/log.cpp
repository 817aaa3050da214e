// A handed-in log, examined as the view route does: the one-pass reader, every
// check on top, pattern rules, the set-up overview and the score, next to the
// sample set-up's collection and profile; and the reader in parts against the
// reader in one.
#include <algorithm>

#include "analyse/kontext.h"
#include "analyse/setup.h"
#include "analyse/remote.h"
#include "basis/textgruppe.h"
#include "fuzz/gemeinsam.h"
#include "obs/obs.h"
#include "shell/handler.h"

using namespace quorva;

namespace {

struct Stand {
  obs::OBS rec;
  analyse::RegelnZeiger regeln;
};

const Stand& stand() {
  static const Stand s = [] {
    fuzz::wurzel();
    Stand st;
    auto rec = obs::FindeOBS();
    if (!rec) fuzz::befund("no sample set-up: " + rec.error().text);
    st.rec = std::move(*rec);
    // Rules with a log pattern and a plugin pattern, so that those readers see the log too.
    auto r = analyse::leseRegeln(R"J({"logRegeln":[{"id":"fuzz","bereich":"Log","stufe":"gelb",
      "muster":"(?i)encoding overloaded|(\\d+) frames? (missed|skipped)","titel":"t","was":"w"}],
      "plugins":[{"name":"fuzz","logMuster":"fuzz-plugin\\.dll","version":"1.0.0"}],
      "obs":{"empfohlen":"30.2.3","warnung":[{"version":"29.1","text":"t"}]}})J");
    if (!r) fuzz::befund("fuzz rules do not read");
    st.regeln = std::make_shared<const analyse::RemoteRegeln>(std::move(*r));
    return st;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  if (n == 0) return 0;  // an empty log is refused before the examination
  const Stand& s = stand();
  fuzz::sprache(n);
  obs::OBS rec = s.rec;
  rec.LogInhalt.assign(reinterpret_cast<const char*>(d), n);
  // A long log is read in parts side by side; cut anywhere, the parts must
  // give what one reader gives over the whole log.
  // Lines no reader looks for are passed over: the readers must still give
  // what each gives alone on every line.
  const std::string& log = rec.LogInhalt;
  analyse::LogBloecke eins, viele;
  analyse::LogWerte w = analyse::leseLogWerte(log, &eins, 1);
  if (!(w == analyse::leseLogWerte(log, &viele, 2 + n % 6) && eins == viele))
    fuzz::befund("the log read in parts differs from the log read whole");
  analyse::LogBloecke gemerkt;
  for (const auto& [label, liste] : analyse::leseLogBloecke(log)) gemerkt[label] = analyse::letzteBloecke(liste);
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> encoder, alleine;
  for (const auto& e : w.encoder) encoder.emplace_back(e.Name, e.roh);
  for (const auto& e : analyse::leseEncoder(log)) alleine.emplace_back(e.Name, e.roh);
  double breite = 0, hoehe = 0;
  if (!(w.verluste == analyse::alleVerluste(log) && w.leinwand == analyse::leinwandFps(log) &&
        w.basis == analyse::basisAufloesung(log, breite, hoehe) && eins == gemerkt && encoder == alleine))
    fuzz::befund("the one pass over the log differs from its readers run alone");
  // The texts found together, each way the processor may take, as one by one.
  {
    static const std::vector<TextGruppe::Text> texte{
        "frames due to", "fps:", "settings", "OBS ", "Adapter ", "milliseconds of audio buffering", "abc",
        {"nvidia audio", true}, {"a[@]", true}};
    static const TextGruppe breit(texte), ssse3(texte, TextGruppe::Weg::ssse3),
        einfach(texte, TextGruppe::Weg::einfach);
    std::vector<TextGruppe::Treffer> a, b, c;
    const std::size_t von = n % 7, bis = n - n % 5;
    breit.finde(log, von, bis, a);
    ssse3.finde(log, von, bis, b);
    einfach.finde(log, von, bis, c);
    auto ordne = [](auto& v) {
      std::sort(v.begin(), v.end(), [](auto& x, auto& y) { return x.pos < y.pos || (x.pos == y.pos && x.text < y.text); });
    };
    ordne(a);
    ordne(b);
    if (a != c || b != c) fuzz::befund("the text group's ways find different places");
  }
  auto j = shell::ansehen(std::move(rec), "fuzz.txt", n & 2 ? s.regeln : nullptr);
  if (!j) fuzz::befund("examination of a log failed: " + j.error().text);
  (void)schreibeJson(*j, jsonApi);
  return 0;
}
