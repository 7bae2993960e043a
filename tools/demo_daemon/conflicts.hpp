#pragma once
// Conflict copies: how one is named, how a name is read back, and the open conflicts in a tree.

#include "demo_daemon/tree.hpp"
#include "protocol/messages.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct ConflictName {
  std::string original; // the original's file name
  std::string device_name;
  std::string date; // YYYY-MM-DD
  bool operator==(const ConflictName&) const = default;
};

// The copy's file name: the original's name with " (conflict from DEVICE YYYY-MM-DD)" before its
// extension, "report (conflict from laptop 2025-03-01).txt"; a name without an extension (or a dot
// file such as ".profile") gets it at the end.
std::string conflict_copy_name(std::string_view original, std::string_view device_name,
                               std::string_view date);

// Reads a copy's file name back; none for a name that conflict_copy_name cannot have made.
std::optional<ConflictName> parse_conflict_name(std::string_view file_name);

// The open conflicts among the files of `tree` (rooted at `root`): one per conflict copy, with its
// original when that is there. `seq_for` gives each copy's lasting sequence number.
std::vector<protocol::OpenConflict>
list_conflicts(const std::filesystem::path& root, const Tree& tree,
               const std::function<std::uint64_t(const std::string&)>& seq_for);

} // namespace demo
