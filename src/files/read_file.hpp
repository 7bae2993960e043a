#pragma once
// Reading one of the program's own files, which anyone with the user's rights may have replaced by
// something that never ends (a FIFO, a device) or that is far too large.

#include "util/result.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace files {

// The most read_file takes: the size of the longest line a daemon may send.
inline constexpr std::size_t k_max_file_bytes = 16 * 1024 * 1024;

// Reads a whole regular file of at most `limit` bytes. Anything else fails without waiting or
// growing: "not a regular file" (a FIFO, a device), the system's text for a folder, "larger than {limit}
// bytes", or the system error text.
util::Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit = k_max_file_bytes);

} // namespace files
