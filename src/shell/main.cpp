#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plattform/prozesse.h"
#include "shell/start.h"

int main(int argc, char** argv) {
  std::vector<std::string> argumente = quorva::plattform::eigeneArgumente(argc, argv);
  if (quorva::shell::istAuftragsModus(argumente)) return quorva::shell::FuehreAuftragsModusAus(argumente);
  int code = quorva::shell::normalerStart();
  // The server and a running rules download end with the process; nothing
  // waits for them.
  std::fflush(nullptr);
  std::_Exit(code);
}
