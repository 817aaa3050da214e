// Scene collections: read, counted, sources removed, written and read back.
#include <set>

#include "fuzz/gemeinsam.h"
#include "obs/sammlung.h"

using namespace quorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  fuzz::sprache(n);
  auto s = obs::SammlungAusText("fuzz.json", std::string(reinterpret_cast<const char*>(d), n));
  if (!s) return 0;
  std::set<std::string> namen;
  for (const Json* q : s->Quellen()) {
    const std::string& name = obs::text((*q)["name"]);
    (void)s->Verwendungen(name);
    (void)obs::einstellungen(*q);
    if (namen.size() < 2 && !name.empty()) namen.insert(name);
  }
  // What Speichern would write must read back, before and after a removal.
  if (!obs::SammlungAusText("fuzz.json", obs::sammlungText(s->Daten))) fuzz::befund("written collection does not read back");
  (void)s->Entferne(namen);
  if (!obs::SammlungAusText("fuzz.json", obs::sammlungText(s->Daten))) fuzz::befund("collection after removal does not read back");
  return 0;
}
