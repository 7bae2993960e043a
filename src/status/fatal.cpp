#include "status/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace status {

void stop_process(std::string_view message) {
  std::fprintf(stderr, "velto-tray: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

} // namespace status
