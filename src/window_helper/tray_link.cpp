/*
 * Carries newline-ended JSON messages over the socket shared with the tray. Incoming bytes are
 * gathered into lines, which turn into answer signals or orders to show or close the window.
 * Outgoing calls and events share one blocking writer. End of stream, a read error or an overlong
 * unfinished line marks the link gone, after which sending fails.
 */
#include "window_helper/tray_link.hpp"

#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace window_helper {

namespace {

// An answer holds at most a snapshot or a deleted list; a longer line is not the tray's.
constexpr qsizetype k_line_limit = 256 * 1024 * 1024;
// Matched byte for byte, so an answer must have "answer" as its first member, with no spaces
// before the colon; it is then forwarded without being parsed.
const QByteArray k_answer_start = QByteArrayLiteral("{\"answer\":");

} // namespace

TrayLink::TrayLink(int fd, QObject* parent)
    : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read) {
  ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
  connect(&m_notifier, &QSocketNotifier::activated, this, &TrayLink::readable);
}

TrayLink::~TrayLink() {
  ::close(m_fd);
}

void TrayLink::readable() {
  char buffer[65536];
  const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return;
  }
  if (got <= 0) {
    // A closed socket stays readable, so an enabled notifier would fire again and again.
    m_notifier.setEnabled(false);
    m_gone = true;
    emit gone();
    return;
  }
  qsizetype start = 0;
  const QByteArrayView chunk(buffer, got);
  for (qsizetype end = chunk.indexOf('\n'); end >= 0; end = chunk.indexOf('\n', start)) {
    // With x kept from the last read and a chunk of ab, newline, cd, the line is xab and cd then
    // waits in m_partial.
    m_partial.append(chunk.sliced(start, end - start));
    const QByteArray line = std::move(m_partial);
    m_partial.clear();
    start = end + 1;
    take_line(line);
    if (m_gone) {
      return;
    }
  }
  m_partial.append(chunk.sliced(start));
  if (m_partial.size() > k_line_limit) {
    m_notifier.setEnabled(false);
    m_gone = true;
    emit gone();
  }
}

void TrayLink::take_line(const QByteArray& line) {
  if (line.startsWith(k_answer_start)) {
    emit answered(QString::fromUtf8(line));
    return;
  }
  const QJsonObject message = QJsonDocument::fromJson(line).object();
  const QString order = message.value(QStringLiteral("do")).toString();
  if (order == QStringLiteral("show")) {
    emit show_requested();
  } else if (order == QStringLiteral("close")) {
    emit close_requested();
  }
}

bool TrayLink::send(const QJsonObject& message) {
  if (m_gone) {
    return false;
  }
  QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
  line.append('\n');
  // Blocking writes: lines are small and the tray's reader takes them at once.
  const char* data = line.constData();
  qsizetype left = line.size();
  while (left > 0) {
    const ssize_t sent = ::send(m_fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // One send may take only part of the line: 60 of 100 bytes leaves 40 for the next round.
    data += sent;
    left -= sent;
  }
  return true;
}

bool TrayLink::send_call(qint64 id, const QString& command, const QJsonObject& arguments) {
  return send(QJsonObject{{QStringLiteral("call"), id},
                          {QStringLiteral("command"), command},
                          {QStringLiteral("args"), arguments}});
}

bool TrayLink::send_event(const QString& name, const QJsonObject& members) {
  QJsonObject message = members;
  // Inserted last, so it replaces any "event" among the members.
  message.insert(QStringLiteral("event"), name);
  return send(message);
}

} // namespace window_helper
