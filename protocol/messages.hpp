#pragma once
// Every message and record that passes between the tray and a root's daemon.
// Times are signed 64-bit whole seconds since the Unix epoch.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace protocol {

using Time = std::int64_t;

// ---- update state (also the content of update-state.json) ----

enum class Policy { Auto, Notify, Off };

struct UpdateStatus {
  Policy policy = Policy::Auto;
  Time checked = 0;
  std::optional<std::string> latest;
  std::optional<std::string> answered;
  std::optional<std::string> unanswered;
  std::optional<std::string> available;
  std::optional<std::string> waits;
  std::optional<std::string> installed;
  Time installed_at = 0;
  std::optional<std::string> error;
  Time error_since = 0;
  std::vector<std::string> rejected;
  bool operator==(const UpdateStatus&) const = default;
};

// ---- records inside replies ----

// Unknown phase names read as Other.
enum class Phase { Loading, Journal, Scanning, Deciding, Applying, Uploading, Committing, Recording, Other };
enum class Direction { Up, Down };
enum class Change { Added, Changed, Metadata, Moved, Removed, Conflict };
enum class EntryKind { File, Dir, Symlink };

struct Progress {
  Time started = 0;
  std::uint32_t round = 0;
  Phase phase = Phase::Loading;
  Time phase_since = 0;
  std::uint64_t entries = 0;
  std::uint64_t entries_known = 0;
  std::uint64_t files_read = 0;
  std::uint64_t bytes_read = 0;
  std::optional<std::string> reading;
  std::uint64_t reading_size = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t to_download = 0;
  std::uint64_t uploaded = 0;
  std::uint64_t to_upload = 0;
  std::int64_t moved = 0;
  bool operator==(const Progress&) const = default;
};

struct Waiting {
  Time until = 0;
  std::string why;
  bool operator==(const Waiting&) const = default;
};

struct NotApplied {
  std::string path;
  std::string text;
  Time since = 0;
  bool operator==(const NotApplied&) const = default;
};

struct Activity {
  Time time = 0;
  Direction direction = Direction::Up;
  Change change = Change::Added;
  std::string path;
  std::optional<std::string> to;
  bool operator==(const Activity&) const = default;
};

struct DaemonStatus {
  std::uint32_t pid = 0;
  std::string state;
  std::optional<std::string> detail;
  Time last_sync = 0;
  Time last_synced = 0;
  std::uint64_t head = 0;
  std::uint64_t syncs = 0;
  std::uint64_t watched = 0;
  std::uint64_t unwatched = 0;
  bool watch_limit_reached = false;
  std::optional<std::string> feed_down;
  std::vector<std::string> skips;
  std::optional<Waiting> waiting;
  std::vector<NotApplied> not_applied;
  std::uint64_t not_applied_count = 0;
  std::optional<Time> paused_since;
  bool syncing = false;
  std::optional<Progress> progress;
  std::vector<Activity> recent;
  std::string root;
  std::string root_id;
  std::string server;
  std::string version;
  std::optional<UpdateStatus> update;
  bool operator==(const DaemonStatus&) const = default;
};

struct OpenConflict {
  std::uint64_t seq = 0;
  Time time = 0;
  std::string device_name;
  std::optional<std::string> copy;
  std::optional<std::string> original;
  std::string copy_display;
  std::optional<std::string> original_display;
  bool operator==(const OpenConflict&) const = default;
};

struct DeletedItem {
  std::string id;
  std::uint64_t seq = 0;
  Time time = 0;
  std::string device_name;
  std::string path;
  EntryKind kind = EntryKind::File;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool folder_gone = false;
  bool operator==(const DeletedItem&) const = default;
};

struct UndeletedItem {
  std::string id;
  std::string path;
  std::string was;
  bool renamed = false;
  std::uint64_t objects = 0;
  bool operator==(const UndeletedItem&) const = default;
};

// ---- requests: tagged by "op" ----

namespace request {
struct Status {
  bool operator==(const Status&) const = default;
};
struct Subscribe {
  bool operator==(const Subscribe&) const = default;
};
struct SyncNow {
  bool operator==(const SyncNow&) const = default;
};
struct Pause {
  bool operator==(const Pause&) const = default;
};
struct Resume {
  bool operator==(const Resume&) const = default;
};
struct Conflicts {
  bool operator==(const Conflicts&) const = default;
};
struct UpdateNow {
  bool operator==(const UpdateNow&) const = default;
};
struct Deleted {
  std::optional<std::uint32_t> days; // none leaves the period to the daemon
  bool operator==(const Deleted&) const = default;
};
struct Undelete {
  std::vector<std::string> ids;
  bool operator==(const Undelete&) const = default;
};
struct SignInLink {
  bool operator==(const SignInLink&) const = default;
};
} // namespace request

using Request = std::variant<request::Status, request::Subscribe, request::SyncNow, request::Pause,
                             request::Resume, request::Conflicts, request::UpdateNow, request::Deleted,
                             request::Undelete, request::SignInLink>;

// ---- replies: tagged by "reply", the tag anywhere in the object ----

namespace reply {
struct Status {
  DaemonStatus status;
  bool operator==(const Status&) const = default;
};
struct Done {
  bool operator==(const Done&) const = default;
};
struct Conflicts {
  std::vector<OpenConflict> open;
  bool operator==(const Conflicts&) const = default;
};
struct Deleted {
  std::uint64_t head = 0;
  std::vector<DeletedItem> items;
  bool operator==(const Deleted&) const = default;
};
struct Undeleted {
  std::vector<std::uint64_t> seqs;
  std::vector<UndeletedItem> items;
  std::vector<std::string> already;
  bool operator==(const Undeleted&) const = default;
};
struct SignInLink {
  std::string url;
  bool operator==(const SignInLink&) const = default;
};
struct Error {
  std::string text;
  bool operator==(const Error&) const = default;
};
} // namespace reply

using Reply = std::variant<reply::Status, reply::Done, reply::Conflicts, reply::Deleted, reply::Undeleted,
                           reply::SignInLink, reply::Error>;

} // namespace protocol
