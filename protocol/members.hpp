#pragma once
// Every record's JSON members in their written order, with where each lives in the record and what
// an absent value means. The writers, the strict reader and the debugging form all walk these lists,
// so a member's name and order are stated once.

#include "protocol/messages.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace protocol::members {

// Required: must be present. Defaulted: may be absent and then keeps its empty value; null is refused.
// Optional: a std::optional that absent or null leaves empty.
enum class Presence { Required, Defaulted, Optional };

template <typename Record, typename Value> struct Member {
  std::string_view name;
  Value Record::* place;
  Presence presence;
};
// Spelled out for compilers that do not yet deduce an aggregate's template arguments.
template <typename Record, typename Value>
Member(std::string_view, Value Record::*, Presence) -> Member<Record, Value>;

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type {};

// Specialised for every record: `name` (for the debugging form) and `list`, a tuple of Member.
template <typename Record> struct Members;

// A record is any type with a member list.
template <typename T, typename = void> struct IsRecord : std::false_type {};
template <typename T> struct IsRecord<T, std::void_t<decltype(Members<T>::list)>> : std::true_type {};
template <typename T> inline constexpr bool is_record = IsRecord<T>::value;

constexpr auto required = Presence::Required;
constexpr auto defaulted = Presence::Defaulted;
constexpr auto optional = Presence::Optional;

template <> struct Members<UpdateStatus> {
  static constexpr std::string_view name = "UpdateStatus";
  static constexpr auto list = std::tuple{
      Member{"policy", &UpdateStatus::policy, defaulted},
      Member{"checked", &UpdateStatus::checked, defaulted},
      Member{"latest", &UpdateStatus::latest, optional},
      Member{"answered", &UpdateStatus::answered, optional},
      Member{"unanswered", &UpdateStatus::unanswered, optional},
      Member{"available", &UpdateStatus::available, optional},
      Member{"waits", &UpdateStatus::waits, optional},
      Member{"installed", &UpdateStatus::installed, optional},
      Member{"installed_at", &UpdateStatus::installed_at, defaulted},
      Member{"error", &UpdateStatus::error, optional},
      Member{"error_since", &UpdateStatus::error_since, defaulted},
      Member{"rejected", &UpdateStatus::rejected, defaulted},
  };
};

template <> struct Members<Progress> {
  static constexpr std::string_view name = "Progress";
  static constexpr auto list = std::tuple{
      Member{"started", &Progress::started, required},
      Member{"round", &Progress::round, required},
      Member{"phase", &Progress::phase, required},
      Member{"phase_since", &Progress::phase_since, required},
      Member{"entries", &Progress::entries, required},
      Member{"entries_known", &Progress::entries_known, required},
      Member{"files_read", &Progress::files_read, required},
      Member{"bytes_read", &Progress::bytes_read, required},
      Member{"reading", &Progress::reading, optional},
      Member{"reading_size", &Progress::reading_size, defaulted},
      Member{"done", &Progress::done, required},
      Member{"total", &Progress::total, required},
      Member{"downloaded", &Progress::downloaded, required},
      Member{"to_download", &Progress::to_download, required},
      Member{"uploaded", &Progress::uploaded, required},
      Member{"to_upload", &Progress::to_upload, required},
      Member{"moved", &Progress::moved, required},
  };
};

template <> struct Members<Waiting> {
  static constexpr std::string_view name = "Waiting";
  static constexpr auto list = std::tuple{
      Member{"until", &Waiting::until, required},
      Member{"why", &Waiting::why, required},
  };
};

template <> struct Members<NotApplied> {
  static constexpr std::string_view name = "NotApplied";
  static constexpr auto list = std::tuple{
      Member{"path", &NotApplied::path, required},
      Member{"text", &NotApplied::text, required},
      Member{"since", &NotApplied::since, required},
  };
};

template <> struct Members<Activity> {
  static constexpr std::string_view name = "Activity";
  static constexpr auto list = std::tuple{
      Member{"time", &Activity::time, required},     Member{"direction", &Activity::direction, required},
      Member{"change", &Activity::change, required}, Member{"path", &Activity::path, required},
      Member{"to", &Activity::to, optional},
  };
};

template <> struct Members<DaemonStatus> {
  static constexpr std::string_view name = "DaemonStatus";
  static constexpr auto list = std::tuple{
      Member{"pid", &DaemonStatus::pid, required},
      Member{"state", &DaemonStatus::state, required},
      Member{"detail", &DaemonStatus::detail, optional},
      Member{"last_sync", &DaemonStatus::last_sync, required},
      Member{"last_synced", &DaemonStatus::last_synced, required},
      Member{"head", &DaemonStatus::head, required},
      Member{"syncs", &DaemonStatus::syncs, required},
      Member{"watched", &DaemonStatus::watched, required},
      Member{"unwatched", &DaemonStatus::unwatched, required},
      Member{"watch_limit_reached", &DaemonStatus::watch_limit_reached, required},
      Member{"feed_down", &DaemonStatus::feed_down, optional},
      Member{"skips", &DaemonStatus::skips, required},
      Member{"waiting", &DaemonStatus::waiting, optional},
      Member{"not_applied", &DaemonStatus::not_applied, defaulted},
      Member{"not_applied_count", &DaemonStatus::not_applied_count, defaulted},
      Member{"paused_since", &DaemonStatus::paused_since, optional},
      Member{"syncing", &DaemonStatus::syncing, defaulted},
      Member{"progress", &DaemonStatus::progress, optional},
      Member{"recent", &DaemonStatus::recent, defaulted},
      Member{"root", &DaemonStatus::root, defaulted},
      Member{"root_id", &DaemonStatus::root_id, defaulted},
      Member{"server", &DaemonStatus::server, defaulted},
      Member{"version", &DaemonStatus::version, defaulted},
      Member{"update", &DaemonStatus::update, optional},
  };
};

template <> struct Members<OpenConflict> {
  static constexpr std::string_view name = "OpenConflict";
  static constexpr auto list = std::tuple{
      Member{"seq", &OpenConflict::seq, required},
      Member{"time", &OpenConflict::time, required},
      Member{"device_name", &OpenConflict::device_name, required},
      Member{"copy", &OpenConflict::copy, optional},
      Member{"original", &OpenConflict::original, optional},
      Member{"copy_display", &OpenConflict::copy_display, required},
      Member{"original_display", &OpenConflict::original_display, optional},
  };
};

template <> struct Members<DeletedItem> {
  static constexpr std::string_view name = "DeletedItem";
  static constexpr auto list = std::tuple{
      Member{"id", &DeletedItem::id, required},
      Member{"seq", &DeletedItem::seq, required},
      Member{"time", &DeletedItem::time, required},
      Member{"device_name", &DeletedItem::device_name, required},
      Member{"path", &DeletedItem::path, required},
      Member{"kind", &DeletedItem::kind, required},
      Member{"bytes", &DeletedItem::bytes, required},
      Member{"files", &DeletedItem::files, required},
      Member{"folder_gone", &DeletedItem::folder_gone, required},
  };
};

template <> struct Members<UndeletedItem> {
  static constexpr std::string_view name = "UndeletedItem";
  static constexpr auto list = std::tuple{
      Member{"id", &UndeletedItem::id, required},
      Member{"path", &UndeletedItem::path, required},
      Member{"was", &UndeletedItem::was, required},
      Member{"renamed", &UndeletedItem::renamed, required},
      Member{"objects", &UndeletedItem::objects, required},
  };
};

// ---- requests: the members after "op" ----

template <> struct Members<request::Deleted> {
  static constexpr std::string_view name = "Deleted";
  static constexpr auto list = std::tuple{Member{"days", &request::Deleted::days, optional}};
};

template <> struct Members<request::Undelete> {
  static constexpr std::string_view name = "Undelete";
  static constexpr auto list = std::tuple{Member{"ids", &request::Undelete::ids, required}};
};

// ---- replies: the members beside "reply"; Status carries a DaemonStatus's members directly ----

template <> struct Members<reply::Conflicts> {
  static constexpr std::string_view name = "Conflicts";
  static constexpr auto list = std::tuple{Member{"open", &reply::Conflicts::open, required}};
};

template <> struct Members<reply::Deleted> {
  static constexpr std::string_view name = "Deleted";
  static constexpr auto list = std::tuple{
      Member{"head", &reply::Deleted::head, required},
      Member{"items", &reply::Deleted::items, required},
  };
};

template <> struct Members<reply::Undeleted> {
  static constexpr std::string_view name = "Undeleted";
  static constexpr auto list = std::tuple{
      Member{"seqs", &reply::Undeleted::seqs, required},
      Member{"items", &reply::Undeleted::items, required},
      Member{"already", &reply::Undeleted::already, required},
  };
};

template <> struct Members<reply::SignInLink> {
  static constexpr std::string_view name = "SignInLink";
  static constexpr auto list = std::tuple{Member{"url", &reply::SignInLink::url, required}};
};

template <> struct Members<reply::Error> {
  static constexpr std::string_view name = "Error";
  static constexpr auto list = std::tuple{Member{"text", &reply::Error::text, required}};
};

// Kinds without members of their own.
template <typename Kind> struct NoMembers {
  static constexpr auto list = std::tuple{};
};
template <> struct Members<reply::Done> : NoMembers<reply::Done> {};
template <> struct Members<request::Status> : NoMembers<request::Status> {};
template <> struct Members<request::Subscribe> : NoMembers<request::Subscribe> {};
template <> struct Members<request::SyncNow> : NoMembers<request::SyncNow> {};
template <> struct Members<request::Pause> : NoMembers<request::Pause> {};
template <> struct Members<request::Resume> : NoMembers<request::Resume> {};
template <> struct Members<request::Conflicts> : NoMembers<request::Conflicts> {};
template <> struct Members<request::UpdateNow> : NoMembers<request::UpdateNow> {};
template <> struct Members<request::SignInLink> : NoMembers<request::SignInLink> {};

// The record whose members a message kind carries beside its tag: a Status reply carries its
// DaemonStatus's members at the top level, every other kind its own.
template <typename Kind> auto& flat(Kind& kind) {
  return kind;
}
template <typename Kind> const auto& flat(const Kind& kind) {
  return kind;
}
inline DaemonStatus& flat(reply::Status& status) {
  return status.status;
}
inline const DaemonStatus& flat(const reply::Status& status) {
  return status.status;
}

// Calls f(member) for each member of Record in order.
template <typename Record, typename F> constexpr void for_each_member(F&& f) {
  std::apply([&](const auto&... member) { (f(member), ...); }, Members<Record>::list);
}

template <typename Record> constexpr std::size_t member_count() {
  return std::tuple_size_v<std::remove_const_t<decltype(Members<Record>::list)>>;
}

// Checks that a member's presence fits its type: Optional exactly for std::optional members.
template <typename Record> constexpr bool presences_fit() {
  bool fit = true;
  for_each_member<Record>([&](const auto& member) {
    using Value = std::remove_reference_t<decltype(std::declval<Record&>().*(member.place))>;
    fit = fit && (IsOptional<Value>::value == (member.presence == Presence::Optional));
  });
  return fit;
}
static_assert(presences_fit<UpdateStatus>() && presences_fit<Progress>() && presences_fit<DaemonStatus>() &&
              presences_fit<OpenConflict>() && presences_fit<Activity>() && presences_fit<DeletedItem>() &&
              presences_fit<request::Deleted>() && presences_fit<reply::Deleted>());

} // namespace protocol::members
