#pragma once
// The tray's log: every line goes to standard error and to tray.log in the user directory.

#include <cstdint>
#include <string_view>

namespace app {

// tray.log moves to tray.log.old, replacing it, once it is larger than this many bytes.
inline constexpr std::uintmax_t k_log_size_limit = 1'048'576;

// Writes "velto-tray: {message}" to standard error, then appends "{%Y-%m-%d %H:%M:%S local time}
// {message}" to tray.log (created 0666 before the umask, with the user directory if missing), each
// with a newline and in one write. Without a user directory, or when the file cannot be written, the
// line is only on standard error. Never fails the caller; callable from any thread.
void log(std::string_view message);

} // namespace app
