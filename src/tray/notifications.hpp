#pragma once
// When the tray tells the desktop something, and in which words: decided from the last two copies
// of the hub and a little memory of what was told, without a toolkit and without I/O.

#include "protocol/messages.hpp"
#include "status/condition.hpp"
#include "status/hub.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tray {

// A root that needed attention is told of again only after it was calm (not error) for this long,
// so that a root flapping between error and another light does not repeat itself. The same holds
// for a daemon that stops answering again.
inline constexpr std::chrono::seconds k_notify_rest{120};

enum class NotificationKind { Attention, Conflict, NotSyncing, Update };

// One notification for the desktop.
struct Notification {
  NotificationKind kind = NotificationKind::Attention;
  // The root it concerns; empty for a summary of several roots and for an update.
  std::string root_id;
  std::string title;
  std::string body;
  // The light whose drawing is its icon.
  status::Light light = status::Light::Synced;
  // The window's tab its default action opens: "problems", "conflicts", "status" or "settings".
  std::string tab;
  bool operator==(const Notification&) const = default;
};

// The key under which a notification replaces the previous one of its kind: the kind and the root.
std::string replace_key(const Notification& notification);

// What one root's notifications remember between passes.
struct RootMemory {
  std::string root_id;
  // The root's first state other than Connecting was seen: it is the baseline, never told of.
  bool known = false;
  // An attention episode is open (told of, or found at the baseline), and since when it is calm.
  bool attention_open = false;
  std::optional<protocol::Time> attention_calm_since;
  // The same for a daemon that stopped answering.
  bool stopped_open = false;
  std::optional<protocol::Time> stopped_calm_since;
  // The newest conflict copy's time already accounted for; none before the first answer.
  std::optional<protocol::Time> conflict_seen;
  bool operator==(const RootMemory&) const = default;
};

struct NotifyMemory {
  std::vector<RootMemory> roots;
  // The last update version told of.
  std::optional<std::string> update_told;
  bool operator==(const NotifyMemory&) const = default;
};

// What else a pass looks at besides the two hub copies.
struct NotifyInputs {
  // Unix seconds now.
  protocol::Time now = 0;
  // The person's switch: off, the memory keeps up but nothing is told.
  bool enabled = true;
  // The version an update waits at under the "notify only" policy; none otherwise.
  std::optional<std::string> update_waiting;
};

struct NotifyDecision {
  NotifyMemory memory;
  std::vector<Notification> notifications;
};

// One pass: `previous` is the copy the last pass saw (none at the first), `current` the copy now.
// A root's first known state is its baseline and is not told of. A root whose light turns to error
// gives "{name} needs attention" with its headline, once per episode (see k_notify_rest); a daemon
// that stops answering after it had answered gives "{name} is not syncing"; several roots together
// give one summary ("3 folders need attention", "2 folders are not syncing"). New conflict copies
// in a root's recent activity give "A conflict in {name}" with the copy's file name ("{n} conflicts
// in {name}" for several). An update waiting is told once per version.
NotifyDecision decide_notifications(const status::HubCopy* previous, const status::HubCopy& current,
                                    NotifyMemory memory, const NotifyInputs& inputs);

} // namespace tray
