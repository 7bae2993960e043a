#include "status/root_state.hpp"

#include "daemon_link/link.hpp"

namespace status {

RootState failed_state(const daemon_link::LinkError& error, protocol::Time since) {
  using Kind = daemon_link::LinkError::Kind;
  switch (error.kind) {
  case Kind::NoDaemon:
    return NoDaemon{since, error.text};
  case Kind::Untrusted:
    return Untrusted{since, error.text};
  case Kind::OutOfFiles:
    return OutOfFiles{since, error.text};
  case Kind::Unreachable:
    break;
  }
  return Unreachable{since, error.text};
}

} // namespace status
