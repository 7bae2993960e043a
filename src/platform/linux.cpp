#include "platform/platform.hpp"

#include "util/os_error.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

util::Result<void> flush_to_storage(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) {
      return util::fail(util::last_os_error());
    }
  }
  return {};
}

util::Result<uid_t> peer_user_id(int socket_fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return util::fail(util::last_os_error());
  }
  return credentials.uid;
}

uid_t effective_user_id() {
  return ::geteuid();
}

std::size_t socket_path_capacity() {
  return sizeof(sockaddr_un::sun_path);
}

util::Result<std::filesystem::path> program_path() {
  // realpath follows the link to the executable; a deleted program reads "… (deleted)" there,
  // which then fails as not found instead of naming a file that is not there.
  char resolved[PATH_MAX];
  if (::realpath("/proc/self/exe", resolved) == nullptr) {
    return util::fail(util::last_os_error());
  }
  return std::filesystem::path(resolved);
}

LoginAgentKind login_agent_kind() {
  return LoginAgentKind::AutostartEntry;
}

// Each desktop has its own file manager, and the one that answers a call to show an item is not
// known in advance.
std::string_view file_manager_name() {
  return "the file manager";
}

} // namespace platform
