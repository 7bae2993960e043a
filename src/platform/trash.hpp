#pragma once
// Moving an item a person settles out of the way: into the user's Trash as the desktop does it, and
// renaming one item onto a name only while nothing holds that name.

#include "util/result.hpp"

#include <filesystem>

namespace platform {

// Moves the item at `path` into the user's Trash (the freedesktop.org Trash here: the home Trash, or
// the volume's own trash folder, each with the record that lets the file manager put it back). The
// item itself is not followed: a symbolic link, broken or not, goes as the link. The Trash's folders
// are made when missing. Fails with the facility's own description of what went wrong.
util::Result<void> trash_item(const std::filesystem::path& path);

// Renames `from` to `to` in one step, and only if nothing is at `to`: an item that is there, or
// appears there meanwhile, is never replaced. Fails with the system error text.
util::Result<void> rename_without_replacing(const std::filesystem::path& from,
                                            const std::filesystem::path& to);

} // namespace platform
