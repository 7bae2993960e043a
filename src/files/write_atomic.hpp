#pragma once
// Whole-file replacement: a reader sees the old content or the new, never a mixture, and the new
// content survives a crash once the call returns.

#include "util/result.hpp"

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace files {

// Readable and writable by the user alone: every file the tray writes holds what is theirs.
inline constexpr mode_t k_private_file_mode = 0600;

// Writes "{name}.{pid}.new" beside the target (`mode`, less the umask), flushes it, renames it over
// the target, removes the temporaries of dead writers and flushes the folder. On failure the
// temporary is removed and the system error text returned.
util::Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                mode_t mode = k_private_file_mode);

// Removes the "{name}.{pid}.new" temporaries of `path` that earlier writers left when they were
// killed mid-write. Call it only while holding the lock every writer of `path` takes: then none of
// them can be a live writer's. Failures are ignored; a temporary left behind harms nothing.
void remove_dead_temporaries(const std::filesystem::path& path);

// For files whose writers take no lock: removes the "{name}.{pid}.new" temporaries of `path` whose
// process is gone (a live process's, this one's included, may be a write under way). A pid taken
// again by a new process leaves its temporary for a later call.
void remove_temporaries_of_dead_writers(const std::filesystem::path& path);

} // namespace files
