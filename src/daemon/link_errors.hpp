#pragma once
// A LinkError of each kind the link's own sources make, by a short name.

#include "daemon/link.hpp"

#include <string>
#include <utility>

namespace daemon_link {

inline LinkError unreachable(std::string text) {
  return LinkError{LinkError::Kind::Unreachable, std::move(text)};
}

inline LinkError untrusted(std::string text) {
  return LinkError{LinkError::Kind::Untrusted, std::move(text)};
}

} // namespace daemon_link
