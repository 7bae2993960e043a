#pragma once
// What was deleted in a root lately, and bringing chosen entries back, both through the root's daemon.

#include "protocol/messages.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace actions {

// How long the daemon may take to list deleted entries or to restore some: reading the server's
// whole history the first time can take minutes.
inline constexpr std::chrono::milliseconds k_deleted_timeout{600000};

// One deleted entry as the window shows it: the daemon's record, its time in words and its size.
struct DeletedRow {
  protocol::DeletedItem item;
  std::string when;
  std::string size;
};

// The deleted entries of a root, in the daemon's order, with when the tray received them.
struct DeletedList {
  protocol::Time at = 0;
  std::string at_when;
  std::uint64_t head = 0;
  std::vector<DeletedRow> items;
};

// The list as the window receives it: {"at", "at_when", "head", "items"}, each row the record's
// nine members in their order followed by "when" and "size".
util::Json deleted_list_json(const DeletedList& list);

// Asks the root's daemon what was deleted in the last `days` days. Fails with the link's text, the
// daemon's own text when it refuses, or "the daemon answered {}" for a reply of another kind.
util::Result<DeletedList> list_deleted(std::string_view root_id, std::uint32_t days,
                                       std::chrono::milliseconds timeout = k_deleted_timeout);

// Asks the root's daemon to bring back the entries with these ids (sent as given, even none), and
// gives the message for the person, empty when there is nothing to say. Fails as list_deleted does.
util::Result<std::string> undelete(std::string_view root_id, const std::vector<std::string>& ids,
                                   std::chrono::milliseconds timeout = k_deleted_timeout);

// The message for a restore: the count when more than three came back, each entry that came back
// (only those under another name when more than three did), those not deleted any more, and that
// every device gets them with its next sync, as sentences on one line.
std::string restore_message(const protocol::reply::Undeleted& restored);

} // namespace actions
