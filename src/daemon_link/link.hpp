#pragma once
// The daemon link: every exchange between the tray and a root's daemon. A connection is checked to
// belong to this user before anything is written; every failure is a kind and a sentence.

#include "protocol/framing.hpp"
#include "protocol/messages.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace daemon_link {

// Why an exchange with a daemon failed. The kind decides how the tray presents it; the text is a
// sentence without a final full stop that names no root (callers add their context).
struct LinkError {
  enum class Kind {
    NoDaemon,    // nothing listens at the root's address
    Untrusted,   // something answers, but not a program of this user (or its user cannot be told)
    Unreachable, // every other failure
    OutOfFiles,  // the tray had no open file to spare for the connection: its own limit, not the daemon
  };
  Kind kind = Kind::Unreachable;
  std::string text;
  bool operator==(const LinkError&) const = default;
};

// A value or a LinkError.
template <typename T> using LinkResult = util::Result<T, LinkError>;

// An open, checked connection to a daemon with the read buffer it keeps for its whole life, so that
// a subscription reads reply after reply. Closed when destroyed.
class Connection {
public:
  // Takes ownership of a connected socket.
  explicit Connection(int fd) : m_fd(fd) {}
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return m_fd; }
  protocol::LineReader& reader() { return m_reader; }

  // Closes now (the destructor then does nothing). Another thread blocked in next_reply on this
  // connection is not woken by this; use shut_down for that.
  void close();

  // Ends both directions without releasing the descriptor: a next_reply blocked on another thread
  // returns the end of the stream. For an owner that must stop a subscription's reading thread.
  void shut_down();

private:
  int m_fd = -1;
  protocol::LineReader m_reader;
};

// Connects to the daemon of root_id and checks that it runs as this user. Nothing is read. Out of
// descriptors (the process's limit or the system's) it fails with OutOfFiles.
LinkResult<Connection> connect(std::string_view root_id);

// Writes the request and its newline. Fails with the system error text.
util::Result<void> send(Connection& connection, const protocol::Request& request);

// The next reply on the connection; none when the daemon closed the stream before a new line.
// Fails with "the daemon stopped answering: …", "the daemon sent a line too long to read" or the
// decoder's "the daemon said something this tray cannot read: …".
util::Result<std::optional<protocol::Reply>> next_reply(Connection& connection);

// The descriptors subscriptions leave to what the tray opens while it runs, so that a thousand roots
// never cost it its window: the helper's link and the process it starts (about 4), the window's
// command workers' daemon connections (at most 16 at once), a menu action's tool and its pipes
// (about 4), a hand-over connection, the files read on the way (roots.json, tray.json, the updater's
// files, the id files of roots that do not answer) and what the toolkit and the notification client
// open meanwhile: some 30 at a busy moment, doubled for what that count misses.
inline constexpr std::uint64_t k_descriptor_reserve = 64;

// Where subscriptions stop: a subscription may hold a descriptor numbered below `limit - reserve`.
// `limit` is the process's open-file limit; none when it has none.
struct DescriptorRoom {
  std::optional<std::uint64_t> limit = std::nullopt;
  std::uint64_t reserve = k_descriptor_reserve;
};

// The room under the process's open-file limit as it stands.
DescriptorRoom descriptor_room();

// A connection on which the subscribe request has been written; read it with next_reply until the
// stream ends or fails, then drop it. Fails with OutOfFiles, before the daemon hears anything, when
// the connection would take a descriptor outside `room`.
LinkResult<Connection> subscribe(std::string_view root_id, const DescriptorRoom& room = descriptor_room());

// The time-out of ask_done.
inline constexpr std::chrono::seconds k_ask_done_timeout{10};

// One request and its reply on a connection of its own, made on a detached worker thread; the
// caller waits at most `timeout` ("the daemon did not answer within 5 s"). A worker left behind
// ends when the daemon answers or closes. The time-out is whole seconds for the tray; shorter ones
// (for tests) are written in the text as decimal seconds.
LinkResult<protocol::Reply> ask(std::string_view root_id, const protocol::Request& request,
                                std::chrono::milliseconds timeout);

// What a reply other than the one asked for stands for: the daemon's own text when it is an Error,
// else "the daemon answered {reply}"; both Unreachable.
LinkError unexpected_reply(const protocol::Reply& reply);

// ask for a reply of kind `Wanted`: that reply, unexpected_reply for any other, or the link's failure.
template <typename Wanted>
LinkResult<Wanted> ask_for(std::string_view root_id, const protocol::Request& request,
                           std::chrono::milliseconds timeout) {
  auto answer = ask(root_id, request, timeout);
  if (!answer) {
    return answer.error();
  }
  if (auto* wanted = std::get_if<Wanted>(&*answer)) {
    return std::move(*wanted);
  }
  return unexpected_reply(*answer);
}

// ask_for a request answered by Done, with the failure's text alone.
util::Result<void> ask_done(std::string_view root_id, const protocol::Request& request,
                            std::chrono::milliseconds timeout = k_ask_done_timeout);

} // namespace daemon_link
