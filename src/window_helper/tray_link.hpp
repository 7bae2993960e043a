#pragma once
// The helper's end of the socket pair it inherited from the tray: newline-framed JSON both ways.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>

namespace window_helper {

class TrayLink : public QObject {
  Q_OBJECT
public:
  // Takes over `fd` (made close-on-exec here, so the web engine's own processes never hold it).
  explicit TrayLink(int fd, QObject* parent = nullptr);
  ~TrayLink() override;

  // Writes one message as a line; false once the tray has gone.
  bool send(const QJsonObject& message);
  // A page's call of a host command.
  bool send_call(qint64 id, const QString& command, const QJsonObject& arguments);
  bool send_event(const QString& name, const QJsonObject& members = {});

signals:
  // An answer line, untouched: the page decodes it.
  void answered(const QString& line);
  void show_requested();
  void close_requested();
  // The tray's end closed (or sent what no tray sends): nothing more will come.
  void gone();

private:
  void readable();
  void take_line(const QByteArray& line);

  int m_fd;
  QSocketNotifier m_notifier;
  QByteArray m_partial;
  bool m_gone = false;
};

} // namespace window_helper
