#pragma once
// Whole-file replacement: a reader sees the old content or the new, never a mixture.

#include "util/result.hpp"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace registry {

// Writes "{name}.{pid}.new" beside the target (0600), flushes it, renames it over the target, removes
// the temporaries of dead writers and flushes the folder. On failure the temporary is removed and the
// system error text returned.
util::Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// Removes the "{name}.{pid}.new" temporaries of `path` that earlier writers left when they were
// killed mid-write. Call it only while holding the lock every writer of `path` takes: then none of
// them can be a live writer's. Failures are ignored; a temporary left behind harms nothing.
void remove_dead_temporaries(const std::filesystem::path& path);

// For files whose writers take no lock: removes the "{name}.{pid}.new" temporaries of `path` whose
// process is gone (a live process's, this one's included, may be a write under way). A pid taken
// again by a new process leaves its temporary for a later call.
void remove_temporaries_of_dead_writers(const std::filesystem::path& path);

// The most read_file takes: the size of the longest line a daemon may send.
inline constexpr std::size_t k_max_file_bytes = 16 * 1024 * 1024;

// Reads a whole regular file of at most `limit` bytes. Anything else fails without waiting or
// growing: "not a regular file" (a FIFO, a device), the system's text for a folder, "larger than {limit}
// bytes", or the system error text.
util::Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit = k_max_file_bytes);

} // namespace registry
