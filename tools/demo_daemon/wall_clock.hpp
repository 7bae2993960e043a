#pragma once
// The wall clock in the protocol's seconds.

#include "protocol/messages.hpp"

#include <ctime>

namespace demo {

inline protocol::Time wall_now() {
  return static_cast<protocol::Time>(std::time(nullptr));
}

} // namespace demo
