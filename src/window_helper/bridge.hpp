#pragma once
// The object the page's script reaches through the web channel: it forwards each call to the tray
// and hands each answer back. The injected bridge script wraps it as `window.velto.invoke`.

#include <QObject>
#include <QString>

namespace window_helper {

class TrayLink;

class Bridge : public QObject {
  Q_OBJECT
public:
  explicit Bridge(TrayLink& link, QObject* parent = nullptr);

  // Forwards call `id` of `command` with `arguments` (the JSON text of an object). A call that
  // cannot be forwarded is answered at once with its failure.
  Q_INVOKABLE void call(double id, const QString& command, const QString& arguments);

signals:
  // The answer line for a call: {"answer": ID, "result": VALUE} or {"answer": ID, "error": TEXT}.
  void answered(const QString& line);

private:
  void fail(double id, const QString& text);

  TrayLink& m_link;
};

} // namespace window_helper
