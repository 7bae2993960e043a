#pragma once
// Paths the daemon reports relative to a root, turned into full paths that stay inside it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace actions {

// The full path of a root-relative change path; none when a part is exactly "..".
// Empty parts and "." are skipped, so leading, doubled and trailing slashes change nothing.
std::optional<std::filesystem::path> resolve_change_path(const std::filesystem::path& root,
                                                         std::string_view relative);

} // namespace actions
