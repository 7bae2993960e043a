#pragma once
// Small path helpers of the daemon's sources: relative paths joined with "/", and whether a name
// exists, whatever it is (a dangling link counts).

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace demo {

inline std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

inline std::string file_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline bool exists_here(const std::filesystem::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

} // namespace demo
