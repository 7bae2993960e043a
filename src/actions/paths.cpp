#include "actions/paths.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "util/text.hpp"

#include <string>

namespace actions {

std::vector<std::string_view> path_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  return parts;
}

std::optional<std::filesystem::path> resolve_change_path(const std::filesystem::path& root,
                                                         std::string_view relative) {
  if (root.native().find('\0') != std::string::npos || relative.find('\0') != std::string_view::npos ||
      relative.size() > k_longest_path) {
    return std::nullopt;
  }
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
  if (full.size() > k_longest_path) {
    return std::nullopt;
  }
  return std::filesystem::path(std::move(full));
}

util::Result<std::filesystem::path> change_path_for_action(const std::filesystem::path& root,
                                                           std::string_view relative) {
  // Refused before any other check: the system would act on the text cut at the NUL, not on the text checked.
  if (relative.find('\0') != std::string_view::npos) {
    return util::fail(i18n::fill(i18n::tr("{path} holds a NUL character: nothing done"),
                                 {{"path", util::visible_controls(util::utf8_lossy(relative))}}));
  }
  auto full = resolve_change_path(root, relative);
  if (!full && relative.size() + root.native().size() + 1 > k_longest_path) {
    return util::fail(
        // TRANSLATORS: {n} is the path's length in bytes, {limit} the longest path the system takes.
        i18n::fill(i18n::trn("a path of {n} bytes is longer than the system takes ({limit}): "
                             "nothing done",
                             "a path of {n} bytes is longer than the system takes ({limit}): "
                             "nothing done",
                             relative.size()),
                   {{"n", std::to_string(relative.size())}, {"limit", std::to_string(k_longest_path)}}));
  }
  if (!full) {
    return util::fail(
        i18n::fill(i18n::tr("{path} is not a path inside the root"), {{"path", util::utf8_lossy(relative)}}));
  }
  return std::move(*full);
}

} // namespace actions
