#pragma once
// A folder's content as a sync round sees it: every entry by relative path, and what is not synced.

#include "protocol/messages.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace demo {

struct TreeEntry {
  protocol::EntryKind kind = protocol::EntryKind::File;
  std::uint64_t size = 0;    // files only
  std::int64_t mtime_ns = 0; // files only
  std::string link_target;   // symlinks only
  bool operator==(const TreeEntry&) const = default;
};

struct Tree {
  // Relative paths joined with "/"; a folder sorts before what it holds.
  std::map<std::string, TreeEntry> entries;
  // One "path: reason" line per entry that is not synced (pipes, sockets, devices, mounts,
  // folders that cannot be read), in the words the tray knows.
  std::vector<std::string> skips;
};

// The name of the root's own folder, never synced.
inline constexpr std::string_view k_own_folder = ".velto";

// Walks `root` without following symlinks and without crossing into another file system, leaving
// out the top-level ".velto". Entries that vanish while being walked are left out; `on_entry` is
// called once per entry seen.
Tree scan_tree(const std::filesystem::path& root, const std::function<void()>& on_entry = {});

// The folder a relative path lies in ("" at the top).
std::string parent_of(const std::string& relative);

// True when `path` is `folder` or lies inside it.
bool is_within(const std::string& path, const std::string& folder);

} // namespace demo
