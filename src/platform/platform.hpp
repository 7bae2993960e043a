#pragma once
// The seam for everything that differs between operating systems. One source file per
// system implements it (linux.cpp here); CMake picks the file, nothing else changes.

#include "util/result.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// Flushes a file's data to stable storage (fsync here; the full-flush control on macOS),
// retrying when a signal interrupts it.
util::Result<void> flush_to_storage(int fd);

// Writes all of `bytes` to a file or a socket, going on after partial writes and after interruptions
// by a signal; a socket's peer that has gone fails the write instead of raising SIGPIPE. Fails with
// the system error text, or "failed to write whole buffer" when a call writes nothing.
util::Result<void> write_all(int fd, std::string_view bytes);

// The user id of the program at the other end of a connected Unix socket.
util::Result<uid_t> peer_user_id(int socket_fd);

uid_t effective_user_id();

// Bytes available for a path in a Unix socket address; a path must be shorter than this.
std::size_t socket_path_capacity();

// A file installed with the program at `program`: the first of `name` beside it (the build tree) and
// `name` in each of `install_folders` (relative to the install prefix, the program folder's parent)
// that is a regular file; else "cannot find {what} {name} (looked at {each place, in order})".
util::Result<std::filesystem::path>
find_installed_file(const std::filesystem::path& program, std::string_view name,
                    const std::vector<std::filesystem::path>& install_folders, std::string_view what);

// The running program's own file, made canonical (symbolic links resolved); the failure is the
// system error text.
util::Result<std::filesystem::path> program_path();

// Which kind of file makes the tray start at login here: a launchd property list in
// ~/Library/LaunchAgents, or an XDG autostart desktop entry.
enum class LoginAgentKind { LaunchAgent, AutostartEntry };
LoginAgentKind login_agent_kind();

// What the window calls the program that shows files and folders: "Finder" on macOS, a general
// name where the desktop's file manager cannot be named for sure.
std::string_view file_manager_name();

// Whether the user may draw with a graphics processor on this machine.
bool gpu_usable();

} // namespace platform
