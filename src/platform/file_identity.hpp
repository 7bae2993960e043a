#pragma once
// Telling one file from another that took its name: the device and inode of a path's file, or of an
// open descriptor's, which stay while the file lives whatever is done to its name.

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Whether `path` names the file itself, or the one a symbolic link there leads to.
enum class Links { Follow, Keep };

// The file at `path`; none when nothing is there (nor its folder). The failure is the system error text.
util::Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path, Links links);

// The file open at `fd`. The failure is the system error text.
util::Result<FileIdentity> open_file_identity(int fd);

} // namespace platform
