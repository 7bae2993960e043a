#pragma once
// How far the tray got with a root's daemon. The four failures match the link's error kinds
// (NoDaemon, Untrusted, Unreachable, OutOfFiles, in that order); each keeps when it began and its
// sentence.

#include "protocol/messages.hpp"

#include <string>
#include <variant>

namespace daemon_link {
struct LinkError;
} // namespace daemon_link

namespace status {

// Nobody answers at the daemon's address. The message is a note for the log, not shown.
struct NoDaemon {
  protocol::Time since = 0;
  std::string message;
  bool operator==(const NoDaemon&) const = default;
};

// Something answers, but not a program of this user.
struct Untrusted {
  protocol::Time since = 0;
  std::string message;
  bool operator==(const Untrusted&) const = default;
};

// Any other failure to ask.
struct Unreachable {
  protocol::Time since = 0;
  std::string message;
  bool operator==(const Unreachable&) const = default;
};

// The tray had no open file to spare for the connection: its own limit, not the daemon's fault. The
// message names the limit.
struct OutOfFiles {
  protocol::Time since = 0;
  std::string message;
  bool operator==(const OutOfFiles&) const = default;
};

// No answer yet since the root appeared.
struct Connecting {
  bool operator==(const Connecting&) const = default;
};

// The daemon's latest status.
struct Answered {
  protocol::DaemonStatus status;
  bool operator==(const Answered&) const = default;
};

using RootState = std::variant<NoDaemon, Untrusted, Unreachable, OutOfFiles, Connecting, Answered>;

// The daemon's status when the state is Answered; nullptr otherwise.
inline const protocol::DaemonStatus* answered_status(const RootState& state) {
  const auto* answered = std::get_if<Answered>(&state);
  return answered == nullptr ? nullptr : &answered->status;
}

// NoDaemon, Untrusted, Unreachable or OutOfFiles.
inline bool is_failure(const RootState& state) {
  return std::holds_alternative<NoDaemon>(state) || std::holds_alternative<Untrusted>(state) ||
         std::holds_alternative<Unreachable>(state) || std::holds_alternative<OutOfFiles>(state);
}

// The failure state a link error stands for: its kind picks the variant, its text is the message.
RootState failed_state(const daemon_link::LinkError& error, protocol::Time since);

} // namespace status
