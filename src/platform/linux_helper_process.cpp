#include "platform/helper_process.hpp"

#include "platform/linux_exec_args.hpp"

#include "util/os_error.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Descriptors at or above this are out of the way of the number the helper expects its end at, so
// that placing it there is a real duplication, which clears close-on-exec on the copy only.
constexpr int k_out_of_the_way = 10;

int move_out_of_the_way(int fd) {
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, k_out_of_the_way);
  if (moved >= 0) {
    ::close(fd);
  }
  return moved;
}

} // namespace

util::Result<StartedHelper>
start_helper(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment) {
  int pair[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return util::fail(util::last_os_error());
  }
  const int ours = pair[0];
  const int theirs = move_out_of_the_way(pair[1]);
  if (theirs < 0) {
    const std::string error = util::last_os_error();
    ::close(pair[0]);
    ::close(pair[1]);
    return util::fail(error);
  }

  std::vector<std::string> argument_storage;
  argument_storage.reserve(arguments.size() + 1);
  argument_storage.push_back(program.string());
  argument_storage.insert(argument_storage.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_storage = linux_exec::environment_with(environment);
  std::vector<char*> argv = linux_exec::pointers_to(argument_storage);
  std::vector<char*> envp = linux_exec::pointers_to(environment_storage);

  // The helper's end goes to its fixed number, then every other descriptor above the standard
  // streams closes: a lock or a display connection opened without close-on-exec stays here.
  posix_spawn_file_actions_t actions;
  int error = ::posix_spawn_file_actions_init(&actions);
  if (error == 0) {
    error = ::posix_spawn_file_actions_adddup2(&actions, theirs, k_helper_socket_fd);
    if (error == 0) {
      error = ::posix_spawn_file_actions_addclosefrom_np(&actions, k_helper_socket_fd + 1);
    }
    pid_t child = -1;
    if (error == 0) {
      error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (error == 0) {
      return StartedHelper{child, ours};
    }
  } else {
    ::close(theirs);
  }
  ::close(ours);
  return util::fail(util::os_error_text(error));
}

util::Result<std::string> wait_for_helper(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return util::fail(util::last_os_error());
    }
  }
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    const char* name = ::sigabbrev_np(signal_number);
    return "it was killed by signal " + std::to_string(signal_number) +
           (name != nullptr ? " (SIG" + std::string(name) + ")" : std::string());
  }
  return "it exited with status " + std::to_string(WEXITSTATUS(status));
}

util::Result<std::size_t> receive_some(int socket_fd, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::recv(socket_fd, buffer, capacity, 0);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return util::fail(util::last_os_error());
    }
  }
}

void release_free_memory() {
  ::malloc_trim(0);
}

void share_one_allocation_area() {
  ::mallopt(M_ARENA_MAX, 1);
}

void shut_down_socket(int socket_fd) {
  ::shutdown(socket_fd, SHUT_RDWR);
}

} // namespace platform
