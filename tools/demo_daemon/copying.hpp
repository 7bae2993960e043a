#pragma once
// Copying entries between the root and the demo server's store.

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>

namespace demo {

enum class Placement {
  Replace, // through a temporary sibling renamed over the target
  Create,  // written at the target, which must not exist yet (nothing of another name appears)
};

// Copies a regular file, keeping the source's permission bits and modification time. The value is
// the number of bytes copied.
util::Result<std::uint64_t> copy_file_into(const std::filesystem::path& source,
                                           const std::filesystem::path& target,
                                           Placement placement = Placement::Replace);

// Copies a file, a symlink (as a symlink) or a folder with all it holds to `target`, which must not
// exist. The value is the number of objects made.
util::Result<std::uint64_t> copy_entry(const std::filesystem::path& source,
                                       const std::filesystem::path& target);

} // namespace demo
