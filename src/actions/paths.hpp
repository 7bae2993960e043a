#pragma once
// Paths the daemon reports relative to a root, turned into full paths that stay inside it.

#include "util/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace actions {

// The components of a path as views into it, leaving out empty ones and ".": "/a//b/./" and "/a/b"
// have the same components, so neither a trailing slash nor a "." can make a path look like another.
std::vector<std::string_view> path_parts(std::string_view path);

// The longest path the system takes (PATH_MAX); anything longer is refused before any work.
inline constexpr std::size_t k_longest_path = 4096;

// The full path of a root-relative change path; none when a part is exactly "..", when either
// holds a NUL character, or when the result is longer than k_longest_path.
// Empty parts and "." are skipped, so leading, doubled and trailing slashes change nothing.
std::optional<std::filesystem::path> resolve_change_path(const std::filesystem::path& root,
                                                         std::string_view relative);

// resolve_change_path for an action a person chose, with the reason when there is no full path:
// "{relative} holds a NUL character: nothing done" (checked first, controls made visible), "a path
// of {n} bytes is longer than the system takes ({k_longest_path}): nothing done", or "{relative} is
// not a path inside the root".
util::Result<std::filesystem::path> change_path_for_action(const std::filesystem::path& root,
                                                           std::string_view relative);

} // namespace actions
