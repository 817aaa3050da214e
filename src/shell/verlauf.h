#pragma once
// The score history "verlauf.json": the newest 60 examinations, an entry
// younger than ten minutes replaced by the next one.
#include <string>
#include <vector>

#include "analyse/befund.h"
#include "basis/json.h"

namespace quorva::shell {

struct VerlaufEintrag {
  std::string Zeit;  // RFC 3339 local time
  int Punkte = 0;
  int Rot = 0;
  int Gelb = 0;
  int Info = 0;
};

std::string verlaufPfad();
std::vector<VerlaufEintrag> LeseVerlauf();
// Adds the examination, stores the history and returns what was stored.
std::vector<VerlaufEintrag> MerkeVerlauf(const std::vector<analyse::Befund>& befunde);

Json zuJson(const std::vector<VerlaufEintrag>& verlauf);

}  // namespace quorva::shell
