#pragma once
// When the tray tells the desktop something, and in which words: decided from the last two copies
// of the hub and a little memory of what was told, without a toolkit and without I/O.

#include "protocol/messages.hpp"
#include "protocol/tab.hpp"
#include "status/condition.hpp"
#include "status/hub.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tray {

// A root that needed attention is told of again only after it was calm (not error) for this long,
// so that a root flapping between error and another light does not repeat itself. The same holds
// for a daemon that stops answering again.
inline constexpr std::chrono::seconds k_notify_rest{120};

// At most one conflict notification per root in this span: copies made while it runs are told
// together at its end, so a root where a copy appears every second does not pop up every second.
inline constexpr std::chrono::seconds k_conflict_gap{5};

// The bounds of what the service is given. Names and details come from daemons and other devices
// and may be of any length, while a notification shows a few lines: a summary of at most 200 bytes,
// a body of at most 1000 bytes (before markup escaping, which never cuts), a list of at most 5 names
// and then "and N more", each name of at most 150 bytes, so that the list's end stays within the
// body. A cut text ends in "…" within its bound and never splits a UTF-8 character.
inline constexpr std::size_t k_title_bytes = 200;
inline constexpr std::size_t k_body_bytes = 1000;
inline constexpr std::size_t k_names_listed = 5;
inline constexpr std::size_t k_listed_name_bytes = 150;

// `text` when it has at most `max_bytes` bytes; else its longest start of whole characters that
// leaves room for "…", and "…".
std::string cut_to_bytes(std::string_view text, std::size_t max_bytes);

// "a, b, c" for the names, or the first k_names_listed of them and "and {n} more" when `total`
// (how many there are in all; `names` may hold only the first few) is larger. Each name is cut to
// k_listed_name_bytes.
std::string listed_names(const std::vector<std::string>& names, std::size_t total);

// Whether the service reads a notification's body as markup.
enum class BodyMarkup { Plain, Markup };

// What the service's capabilities (GetCapabilities) say of the body: markup when they list
// "body-markup".
BodyMarkup body_markup_of(const std::vector<std::string>& capabilities);

// The body as the service is to be given it: for a service that reads markup, "&", "<", ">", '"'
// and "'" become entities, so a name or a detail from another device shows as written and can never
// become a link, a picture or a style; unchanged otherwise.
std::string body_for_service(std::string_view body, BodyMarkup markup);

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
  // The window's tab its default action opens: Problems, Conflicts, Status or Settings.
  protocol::Tab tab = protocol::Tab::Status;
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
  // The conflict copies (their paths) already accounted for, among those the daemon listed last;
  // none before the first answer. Copies are known by name: several can share a second.
  std::optional<std::set<std::string>> conflicts_seen;
  // When the root's last conflict notification was told (see k_conflict_gap).
  std::optional<protocol::Time> conflict_told_at;
  // New copies waiting for the gap to end: the first k_names_listed file names, and how many.
  std::vector<std::string> conflicts_waiting;
  std::size_t conflicts_waiting_count = 0;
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
  // When a pass has something to tell even without a change of the hub: conflict copies waiting
  // for their root's gap to end.
  std::optional<protocol::Time> look_again_at;
};

// One pass: `previous` is the copy the last pass saw (none at the first), `current` the copy now.
// A root's first known state is its baseline and is not told of, and so is an update already
// waiting at the first pass. A root whose light turns to error
// gives "{name} needs attention" with its headline, once per episode (see k_notify_rest); a daemon
// that stops answering after it had answered gives "{name} is not syncing"; several roots together
// give one summary ("3 folders need attention", "2 folders are not syncing"). New conflict copies
// in a root's recent activity give "A conflict in {name}" with the copy's file name ("{n} conflicts
// in {name}" for several), each copy once, at most one such notification per root in
// k_conflict_gap. An update waiting is told once per version. Every title and body keeps to the
// bounds above.
NotifyDecision decide_notifications(const status::HubCopy* previous, const status::HubCopy& current,
                                    NotifyMemory memory, const NotifyInputs& inputs);

} // namespace tray
