#pragma once
// What the icon, the tooltip and the menu are drawn from, built from one copy of the hub. Two models
// compare equal exactly when they would draw the same icon, tooltip and menu.

#include "protocol/messages.hpp"
#include "status/condition.hpp"
#include "status/hub.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tray {

// At most this many recent changes are shown.
inline constexpr std::size_t k_recent_kept = 100;

// One root as the menu shows it.
struct MenuRoot {
  std::string root_id;
  std::string name;
  // "{name}: {headline}".
  std::string line;
  // The daemon answered.
  bool up = false;
  // The daemon answered and a person paused the root.
  bool paused_by_you = false;
  bool operator==(const MenuRoot&) const = default;
};

// One change in the recent activity submenu, with what showing or copying it needs.
struct RecentItem {
  std::string label;
  std::filesystem::path root_path;
  std::filesystem::path full_path;
  bool operator==(const RecentItem&) const = default;
};

struct MenuModel {
  // The overall light; not running with no roots.
  status::Light light = status::Light::NotRunning;
  // At least one root's daemon answered.
  bool any_up = false;
  std::string tooltip;
  std::optional<std::string> registry_error;
  // How many roots wait for a connection because the tray has no open file to spare, and why (the
  // first such root's reason, which names the limit).
  std::size_t out_of_files = 0;
  std::string out_of_files_reason;
  // In the hub's order.
  std::vector<MenuRoot> roots;
  // Problems over all roots.
  std::size_t problems = 0;
  // Open conflicts over the conflict lists that were listed without error.
  std::size_t conflicts = 0;
  // The version the updater has available, if any.
  std::optional<std::string> available;
  // Newest first, at most k_recent_kept.
  std::vector<RecentItem> recent;
  bool operator==(const MenuModel&) const = default;
};

// The model for the hub as copied, with times in words against `now` and the clock in force.
// Reads each non-answering root's id file for its problems; nothing else touches the disk.
MenuModel build_menu_model(const status::HubCopy& hub, protocol::Time now,
                           std::optional<std::string> available);

// The next instant after `now` at which a text built at `now` would read differently by time alone:
// the next second (past an hour, the next minute) of a syncing root's "for 12 s", or the next local
// midnight, when a time of day turns into a date or a date into a time of day. None when nothing
// shown moves with the clock. A time more than a day ahead is seen at a later call.
std::optional<protocol::Time> next_text_change(const status::HubCopy& hub, protocol::Time now);

// The word for a kind of change in a recent item's label: "added", …, "conflict copy made".
std::string_view change_word(protocol::Change change);

} // namespace tray
