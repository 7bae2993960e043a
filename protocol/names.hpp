#pragma once
// The wire names of the protocol's enumerations and message tags: one list each, read and written alike.

#include "protocol/messages.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace protocol {

// The names of an enumeration's values in the order of its enumerators. `fallback` is the value an
// unlisted name reads as, for enumerations that are open; closed ones refuse unlisted names.
template <typename Enum> struct EnumNames;

template <> struct EnumNames<Policy> {
  static constexpr std::array<std::string_view, 3> names = {"auto", "notify", "off"};
  static constexpr std::optional<Policy> fallback = std::nullopt;
};

// Other is written as "other", which reads back as Other like every unlisted phase.
template <> struct EnumNames<Phase> {
  static constexpr std::array<std::string_view, 9> names = {"loading",    "journal",   "scanning",
                                                            "deciding",   "applying",  "uploading",
                                                            "committing", "recording", "other"};
  static constexpr std::optional<Phase> fallback = Phase::Other;
};

template <> struct EnumNames<Direction> {
  static constexpr std::array<std::string_view, 2> names = {"up", "down"};
  static constexpr std::optional<Direction> fallback = std::nullopt;
};

template <> struct EnumNames<Change> {
  static constexpr std::array<std::string_view, 6> names = {"added", "changed", "metadata",
                                                            "moved", "removed", "conflict"};
  static constexpr std::optional<Change> fallback = std::nullopt;
};

template <> struct EnumNames<EntryKind> {
  static constexpr std::array<std::string_view, 3> names = {"file", "dir", "symlink"};
  static constexpr std::optional<EntryKind> fallback = std::nullopt;
};

// The lower-case string a value is written as.
template <typename Enum> constexpr std::string_view wire_name(Enum value) {
  return EnumNames<Enum>::names[static_cast<std::size_t>(value)];
}

// The value a wire string names; the fallback for an unlisted string, none without one.
template <typename Enum> constexpr std::optional<Enum> from_wire_name(std::string_view name) {
  const auto& names = EnumNames<Enum>::names;
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (names[index] == name) {
      return static_cast<Enum>(index);
    }
  }
  return EnumNames<Enum>::fallback;
}

// The "op" value of each request kind, in the order of the Request variant.
inline constexpr std::array<std::string_view, 10> k_request_ops = {
    "status",    "subscribe",  "sync_now", "pause",    "resume",
    "conflicts", "update_now", "deleted",  "undelete", "sign_in_link"};
static_assert(k_request_ops.size() == std::variant_size_v<Request>);

// The "reply" value of each reply variant, in the order of the Reply variant.
inline constexpr std::array<std::string_view, 7> k_reply_tags = {
    "status", "done", "conflicts", "deleted", "undeleted", "sign_in_link", "error"};
static_assert(k_reply_tags.size() == std::variant_size_v<Reply>);

// The variant names that the debugging form of a reply starts with.
inline constexpr std::array<std::string_view, 7> k_reply_names = {
    "Status", "Done", "Conflicts", "Deleted", "Undeleted", "SignInLink", "Error"};

inline std::string_view op_name(const Request& request) {
  return k_request_ops[request.index()];
}
inline std::string_view tag_name(const Reply& reply) {
  return k_reply_tags[reply.index()];
}
inline std::string_view variant_name(const Reply& reply) {
  return k_reply_names[reply.index()];
}

} // namespace protocol
