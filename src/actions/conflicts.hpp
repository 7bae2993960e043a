#pragma once
// Settling a root's open conflict: showing it, opening both versions, or keeping one version and
// moving the other to the Trash.

#include "platform/tools.hpp"
#include "status/hub.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace actions {

enum class ConflictAction { Show, OpenBoth, KeepOriginal, KeepCopy };

// The action a window command names: "show", "open_both", "keep_original" or "keep_copy"; anything
// else fails with "no such action: {}".
util::Result<ConflictAction> parse_conflict_action(std::string_view what);

// Gives `path` back when it is one the daemon may name for a conflict in the root at `root_path`: it
// begins with "/", lies inside the root (compared part by part), has no ".." part and is not the root
// itself. Otherwise "the daemon named {} for a conflict, outside {}: nothing done".
util::Result<std::string> check_conflict_path(const std::filesystem::path& root_path,
                                              const std::string& path);

// Refuses an item whose holding folder, every link in it followed, is not the root's real folder or
// beneath it, with the text of check_conflict_path: a link among the parents must not lead the Trash
// or a rename out of the root. The item itself is not followed. Passes when either folder is not
// there, which leaves the action nothing to move.
util::Result<void> check_beneath_root(const std::filesystem::path& root_path, const std::string& path);

// True only when both items exist and are alike in being directories and in being symbolic links,
// each looked at without following a final link.
bool same_kind(const std::filesystem::path& copy, const std::filesystem::path& original);

// Moves the item to the Trash, the item itself (a link goes as the link) from the real path of the
// folder that holds it. Fails with "cannot move {} to the Trash: {}".
util::Result<void> move_to_trash(const std::filesystem::path& path);

// Moves one item to the Trash: move_to_trash, unless a caller has to see the moment it happens.
using TrashMover = std::function<util::Result<void>(const std::filesystem::path&)>;

// Puts the copy in the original's place, both paths already checked: fails unless same_kind holds,
// moves the original to the Trash with `mover`, then renames the copy to the original's path only if
// nothing took that name meanwhile. "The copy is now {}, and the original is in the Trash" with the
// original's path.
util::Result<std::string> keep_copy(const std::string& copy, const std::string& original,
                                    const TrashMover& mover = move_to_trash);

// Carries out the action on the root's open conflict with this `seq`, against a fresh listing from
// its daemon (stored in the hub as every listing is). Gives the text for the person: empty for
// showing and opening, "{} is in the Trash; the original stays" for keeping the original, and "The
// copy is now {}, and the original is in the Trash" for keeping the copy. Nothing is undone after a
// failure, and nothing at the original's name is ever replaced.
util::Result<std::string> resolve(status::Hub& hub, std::string_view root_id, std::uint64_t seq,
                                  ConflictAction action, const platform::ToolPaths& tools = {});

} // namespace actions
