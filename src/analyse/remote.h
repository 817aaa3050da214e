#pragma once
// The signed rules from the maker's server: loading from the cache and from
// the server. The rules set itself is built with the examination.
#include <memory>

namespace quorva::analyse {

struct RemoteRegeln;
using RegelnZeiger = std::shared_ptr<const RemoteRegeln>;

// The cached rules file, verified; nullptr when there is no valid cache.
RegelnZeiger LadeRegelnCache();
// Downloads, verifies and caches a fresh rules file; nullptr on any failure.
RegelnZeiger LadeRegeln();

}  // namespace quorva::analyse
