#pragma once
// The files of ui/ and winui/, compiled into the program.
#include <string>
#include <string_view>
#include <vector>

namespace quorva::shell {

struct EingebetteteDatei {
  std::string pfad;          // "ui/index.html"
  std::string_view inhalt;
};

const std::vector<EingebetteteDatei>& eingebetteteDateien();

}  // namespace quorva::shell
