#pragma once
// A zip archive made in memory, for tests that hand one in or serve one.
#include <string>
#include <utility>
#include <vector>

namespace quorva::test {

// The bytes of a zip with these entries (name, content), in this order, names
// stored as given; a name ending in "/" is a folder entry (its content is ignored).
std::string zipAus(const std::vector<std::pair<std::string, std::string>>& eintraege);

}  // namespace quorva::test
