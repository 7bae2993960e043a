#pragma once
// Writing and strictly reading the protocol's messages, both sides: the tray writes requests and
// reads replies, a daemon (the demo daemon, the tests) reads requests and writes replies.
// Decoding never throws; a fault is a sentence naming the member concerned.

#include "protocol/messages.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

#include <string>
#include <string_view>

namespace util {
class JsonWriter;
}

namespace protocol {

// ---- the tray's side ----

// Compact JSON without the line ending: "op" first, then the kind's members in their fixed order,
// e.g. {"op":"deleted","days":30}; absent days is written as null.
std::string write_request(const Request& request);

// One reply line without its line ending. The "reply" tag may stand anywhere in the object.
// Fails on JSON syntax (the reader's text with line and column), a missing required member,
// a member given twice in any object, null for a member that is not optional, a number out of its
// type's range, an unknown tag, an unknown Direction, Change, EntryKind or Policy, or nesting
// deeper than 128 levels.
// Unknown keys are skipped at every level; an unknown phase reads as Phase::Other.
util::Result<Reply> read_reply(std::string_view line);

// What a request fails with when its reply cannot be decoded.
inline constexpr std::string_view k_unreadable_reply_prefix =
    "the daemon said something this tray cannot read: ";
// The prefix followed by the decoder's description.
std::string unreadable_reply_text(std::string_view description);

// The reply for people: the variant's name and its members as name: value pairs in braces,
// e.g. Done, SignInLink { url: "https://x" }, Status { pid: 12, state: "idle", ... }. Lists of more
// than a few entries are shown by their length.
std::string debug_form(const Reply& reply);

// The update Status as a JSON object of its own (the content of update-state.json): every member
// may be absent, null is accepted only for the optional texts, a repeated key fails.
util::Result<UpdateStatus> read_update_status(std::string_view json);

// Records embedded in what the window receives: the wire keys in their order, enum values as their
// lower-case strings, absent `to` as null.
util::Json write_activity(const Activity& activity);
util::Json write_deleted_item(const DeletedItem& item);

// The members of an Activity, keys and values as write_activity gives them, into the object that
// `out` has open, so that the caller may add members of its own after them.
void write_activity_members(util::JsonWriter& out, const Activity& activity);

// ---- the daemon's side ----

// Compact JSON without the line ending: "reply" first, then the members in their fixed order
// (a Status reply's DaemonStatus members at the top level); absent optional members are written as null.
std::string write_reply(const Reply& reply);

// One request line without its line ending, read as strictly as read_reply reads replies.
util::Result<Request> read_request(std::string_view line);

} // namespace protocol
