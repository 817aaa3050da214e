#pragma once
// The route table of the local API: one row per path, in registration order.
#include <span>
#include <string_view>

#include "shell/app.h"

namespace quorva::shell {

enum class RoutenArt {
  Seite,     // static files of an embedded folder, no token check
  Api,       // JSON route behind the token wrapper
  Roh,       // own answer, no wrapper, no token check
};

struct Route {
  std::string_view pfad;
  RoutenArt art;
  ApiHandler api = nullptr;
  RohHandler roh = nullptr;
  bool mitMu = false;      // the handler holds the operation lock for its whole run
  bool nurIntern = false;  // exists only in internal builds
  std::string_view ordner = {};  // embedded folder of a Seite row
};

std::span<const Route> routen();

// The row a path goes to: exact paths; "/" and "/win/" cover what is beneath
// them; everything else falls to "/".
const Route& findeRoute(std::string_view pfad);

}  // namespace quorva::shell
