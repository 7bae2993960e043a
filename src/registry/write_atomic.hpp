#pragma once
// Whole-file replacement: a reader sees the old content or the new, never a mixture.

#include "util/result.hpp"

#include <filesystem>
#include <string_view>

namespace registry {

// Writes "{name}.{pid}.new" beside the target (0600), flushes it, renames it over the target and
// flushes the folder. On failure the temporary is removed and the system error text returned.
util::Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// Writes every byte to a file, continuing after partial writes and retrying interrupted ones;
// a write that writes nothing fails with "failed to write whole buffer".
util::Result<void> write_all(int fd, std::string_view bytes);

// Reads a whole file; the failure is the system error text.
util::Result<std::string> read_file(const std::filesystem::path& path);

} // namespace registry
