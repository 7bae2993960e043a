#include "actions/paths.hpp"

#include <string>

namespace actions {

std::optional<std::filesystem::path> resolve_change_path(const std::filesystem::path& root,
                                                         std::string_view relative) {
  // Joined as text: path's operator/ would let a part that looks absolute replace the root.
  std::string full = root.native();
  while (!relative.empty()) {
    const auto slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      return std::nullopt;
    }
    if (full.empty() || full.back() != '/') {
      full += '/';
    }
    full += part;
  }
  return std::filesystem::path(std::move(full));
}

} // namespace actions
