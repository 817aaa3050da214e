#include "analyse/remote.h"

namespace quorva::analyse {

// Until the signed rules are built, the program runs without rules, which it
// must be able to do anyway (no cache, server unreachable).
RegelnZeiger LadeRegelnCache() { return nullptr; }
RegelnZeiger LadeRegeln() { return nullptr; }

}  // namespace quorva::analyse
