#pragma once
// A helper program that talks to this process over a private socket pair: starting it with one end,
// and collecting how it ended; and keeping this long-lived process's memory at its idle figure once
// the helper and the threads that served it are gone.

#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

// The descriptor number at which a started helper finds its end of the socket pair.
inline constexpr int k_helper_socket_fd = 3;

// A running helper: its process id and this process's end of the pair (close-on-exec, owned by the
// caller, who closes it).
struct StartedHelper {
  pid_t pid = -1;
  int socket_fd = -1;
};

// Makes a connected pair of Unix stream sockets and starts `program` with `arguments` after its own
// name, this process's environment with each of `environment` set to its value, this process's
// standard streams, and the other end at k_helper_socket_fd; no other descriptor passes to it. Does
// not wait for it. The failure is the system error text.
util::Result<StartedHelper>
start_helper(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment = {});

// Waits for the helper `pid` to end and says how: "it exited with status N" or "it was killed by
// signal N (NAME)". The failure is the system error text.
util::Result<std::string> wait_for_helper(pid_t pid);

// Reads what is there (at most `capacity` bytes, waiting for at least one) into `buffer`; 0 at the
// end of the stream. The failure is the system error text.
util::Result<std::size_t> receive_some(int socket_fd, char* buffer, std::size_t capacity);

// Ends both directions of a socket, so a thread blocked reading it wakes with the end of the stream.
void shut_down_socket(int socket_fd);

} // namespace platform

namespace platform {

// Hands memory the allocator keeps free back to the system.
void release_free_memory();

// Has every thread allocate from one shared area. By default each new thread that meets contention
// gets an area of its own, which keeps what it used after the thread ends: a long-lived process whose
// short-lived threads (a window's command workers) build large values would grow with every window.
void share_one_allocation_area();

} // namespace platform
