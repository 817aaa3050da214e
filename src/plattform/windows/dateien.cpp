#include "plattform/dateien.h"

#include "plattform/windows/win.h"

namespace quorva::plattform {

Ergebnis<> ersetzeDatei(const std::string& von, const std::string& nach) {
  // Within one volume this is a rename that replaces the target atomically;
  // write-through makes it durable before we report success.
  if (!MoveFileExW(win::breit(von).c_str(), win::breit(nach).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fehler(win::systemText(GetLastError()));
  }
  return {};
}

}  // namespace quorva::plattform
