// The JSON reader (whole document, and first value only) and every writer form:
// what is read is written in each form, and that text reads back to the same value.
#include "basis/json.h"
#include "fuzz/gemeinsam.h"

using namespace quorva;

namespace {

void rundweg(const Json& j) {
  for (const SchreibArt& art : {jsonApi, jsonSammlung, jsonDatei, jsonKompakt}) {
    std::string text = schreibeJson(j, art);
    auto wieder = leseJson(text);
    if (!wieder) fuzz::befund("written JSON does not read back: " + wieder.error().text);
    // Compared in one sorted form: key order is the writer's choice in some forms.
    if (schreibeJson(*wieder, jsonSammlung) != schreibeJson(j, jsonSammlung)) fuzz::befund("JSON changes on a round trip");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  std::string_view text(reinterpret_cast<const char*>(d), n);
  auto ganz = leseJson(text);
  auto anfang = leseJsonAnfang(text);
  // A whole document is also a first value, and the same one.
  if (ganz && (!anfang || !(*anfang == *ganz))) fuzz::befund("leseJsonAnfang disagrees with leseJson");
  if (ganz) rundweg(*ganz);
  if (anfang && !ganz) rundweg(*anfang);
  (void)jsonText(text);
  return 0;
}
