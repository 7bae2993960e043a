#include "util/private_folder.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace util {

std::error_code make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    return {};
  }
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
      return error;
    }
  }
  if (::mkdir(folder.c_str(), 0700) != 0) {
    const int cause = errno;
    // Made by another process in the meantime: what counts is that it is there.
    if (cause == EEXIST && std::filesystem::is_directory(folder, error)) {
      return {};
    }
    return {cause, std::generic_category()};
  }
  return {};
}

} // namespace util
