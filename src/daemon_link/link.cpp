#include "daemon_link/link.hpp"

#include "daemon_link/link_errors.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "platform/local_socket.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "protocol/codec.hpp"
#include "protocol/local.hpp"
#include "util/os_error.hpp"

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace daemon_link {
namespace {

std::string cannot_reach(std::string_view reason) {
  return i18n::fill(i18n::tr("cannot reach the daemon: {reason}"), {{"reason", reason}});
}

bool nobody_listens(int error_number) {
  return error_number == ENOENT || error_number == ECONNREFUSED || error_number == EADDRNOTAVAIL;
}

// A failure to make or connect a socket for want of descriptors, told as the tray's own limit.
std::optional<LinkError> out_of_files(int error_number) {
  if (error_number == EMFILE) {
    return tray_out_of_files(platform::open_file_limit());
  }
  if (error_number == ENFILE) {
    return system_out_of_files();
  }
  return std::nullopt;
}

// The kernel hands out the lowest free number, so a descriptor numbered at or above limit - reserve
// means that fewer than `reserve` are left: whatever else holds descriptors (the toolkit, files,
// the window's connections) is counted with the subscriptions, which a count of subscriptions
// alone would miss. Subscriptions never hold the top `reserve` numbers.
bool within(const DescriptorRoom& room, int fd) {
  if (!room.limit) {
    return true;
  }
  return *room.limit > room.reserve && static_cast<std::uint64_t>(fd) < *room.limit - room.reserve;
}

LinkResult<Connection> connect_in(std::string_view root_id, const DescriptorRoom* room) {
  if (const auto fault = protocol::socket_name_fault(root_id)) {
    return unreachable(cannot_reach(*fault));
  }
  const auto address = protocol::control_address(root_id);
  if (!address) {
    return unreachable(i18n::tr("this platform has no daemon socket"));
  }
  if (address->form != protocol::ControlAddress::Form::Path) {
    return unreachable(
        // TRANSLATORS: {address} is the daemon's control address.
        i18n::fill(i18n::tr("no way to reach {address} here"), {{"address", address->debug()}}));
  }
  const auto socket_addr = platform::socket_address(address->value);
  if (!socket_addr) {
    return unreachable(cannot_reach(socket_addr.error()));
  }
  // Close-on-exec, so that programs the tray starts do not inherit the connection.
  Connection connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.fd() < 0) {
    const int error_number = errno;
    if (auto full = out_of_files(error_number)) {
      return *full;
    }
    return unreachable(cannot_reach(util::os_error_text(error_number)));
  }
  if (room != nullptr && !within(*room, connection.fd())) {
    return tray_out_of_files(room->limit);
  }
  if (::connect(connection.fd(), reinterpret_cast<const sockaddr*>(&*socket_addr), sizeof(sockaddr_un)) !=
      0) {
    const int error_number = errno;
    if (nobody_listens(error_number)) {
      return LinkError{LinkError::Kind::NoDaemon, i18n::tr("no daemon answers")};
    }
    if (auto full = out_of_files(error_number)) {
      return *full;
    }
    return unreachable(cannot_reach(util::os_error_text(error_number)));
  }
  // The peer is checked before a byte is written, so a program of another user learns nothing.
  const auto peer = platform::peer_user_id(connection.fd());
  if (!peer) {
    return untrusted(i18n::fill(i18n::tr("cannot tell who answers: {reason}"), {{"reason", peer.error()}}));
  }
  if (*peer != platform::effective_user_id()) {
    return untrusted(
        // TRANSLATORS: {uid} is the number of another user of this computer.
        i18n::fill(i18n::tr("a program of user {uid}, not this one, answers at the daemon's address"),
                   {{"uid", std::to_string(*peer)}}));
  }
  return connection;
}

} // namespace

Connection::~Connection() {
  close();
}

Connection::Connection(Connection&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_reader(std::move(other.m_reader)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    m_fd = std::exchange(other.m_fd, -1);
    m_reader = std::move(other.m_reader);
  }
  return *this;
}

void Connection::close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

void Connection::shut_down() {
  if (m_fd >= 0) {
    ::shutdown(m_fd, SHUT_RDWR);
  }
}

LinkResult<Connection> connect(std::string_view root_id) {
  return connect_in(root_id, nullptr);
}

util::Result<void> send(Connection& connection, const protocol::Request& request) {
  return platform::write_all(connection.fd(), protocol::write_request(request) + "\n");
}

util::Result<std::optional<protocol::Reply>> next_reply(Connection& connection) {
  protocol::LineRead read = connection.reader().read_line(connection.fd());
  switch (read.kind) {
  case protocol::LineRead::Kind::EndOfStream:
    return std::optional<protocol::Reply>();
  case protocol::LineRead::Kind::Failed:
    return util::fail(
        i18n::fill(i18n::tr("the daemon stopped answering: {reason}"), {{"reason", read.error}}));
  case protocol::LineRead::Kind::TooLong:
    return util::fail(i18n::tr("the daemon sent a line too long to read"));
  case protocol::LineRead::Kind::Line:
    break;
  }
  auto reply = protocol::read_reply(read.line);
  if (!reply) {
    return util::fail(protocol::unreadable_reply_text(reply.error()));
  }
  return std::optional<protocol::Reply>(std::move(*reply));
}

DescriptorRoom descriptor_room() {
  return DescriptorRoom{.limit = platform::open_file_limit()};
}

LinkResult<Connection> subscribe(std::string_view root_id, const DescriptorRoom& room) {
  auto connection = connect_in(root_id, &room);
  if (!connection) {
    return connection;
  }
  const auto sent = send(*connection, protocol::request::Subscribe{});
  if (!sent) {
    return unreachable(i18n::fill(i18n::tr("cannot ask the daemon: {reason}"), {{"reason", sent.error()}}));
  }
  return connection;
}

} // namespace daemon_link
