#include "platform/file_identity.hpp"

#include "util/os_error.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace platform {
namespace {

FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace

util::Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path, Links links) {
  struct stat info{};
  const int status = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (status != 0) {
    // A folder that went, or was replaced by a file, holds nothing by that name either.
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::optional<FileIdentity>();
    }
    return util::fail(util::last_os_error());
  }
  return std::optional<FileIdentity>(identity_of(info));
}

util::Result<FileIdentity> open_file_identity(int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    return util::fail(util::last_os_error());
  }
  return identity_of(info);
}

} // namespace platform
