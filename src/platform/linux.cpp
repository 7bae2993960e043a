#include "platform/platform.hpp"

#include "i18n/translate.hpp"
#include "util/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

util::Result<void> write_all(int fd, std::string_view bytes) {
  // send() on sockets for MSG_NOSIGNAL; the first ENOTSOCK turns to write() for everything else.
  bool socket = true;
  while (!bytes.empty()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), INT_MAX);
    ssize_t written = socket ? ::send(fd, bytes.data(), chunk, MSG_NOSIGNAL) : -1;
    if (socket && written < 0 && errno == ENOTSOCK) {
      socket = false;
    }
    if (!socket) {
      written = ::write(fd, bytes.data(), chunk);
    }
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return util::fail(util::last_os_error());
    }
    if (written == 0) {
      return util::fail("failed to write whole buffer");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

util::Result<std::filesystem::path>
find_installed_file(const std::filesystem::path& program, std::string_view name,
                    const std::vector<std::filesystem::path>& install_folders, std::string_view what) {
  const std::filesystem::path folder = program.parent_path();
  std::vector<std::filesystem::path> candidates{folder / name};
  for (const std::filesystem::path& install_folder : install_folders) {
    candidates.push_back(folder.parent_path() / install_folder / name);
  }
  std::string tried;
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      return candidate;
    }
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  }
  return util::fail("cannot find " + std::string(what) + " " + std::string(name) + " (looked at " + tried +
                    ")");
}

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
  // TRANSLATORS: stands for whichever file manager the desktop has, in the window's sentences such as
  // "Click to show it in {file_manager}".
  return i18n::tr("the file manager");
}

// A render node is what a program opens to draw with a graphics processor, whichever the driver; a
// machine without one (a virtual machine, a container, a server) draws on the processor.
bool gpu_usable() {
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/dev/dri", error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD") &&
        ::access(entry->path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

} // namespace platform
