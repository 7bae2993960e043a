/*
 * Passes the page's calls to the tray link and relays the link's answer lines to the page through
 * one signal.
 */
#include "window_helper/bridge.hpp"

#include "window_helper/tray_link.hpp"

#include <QJsonDocument>
#include <QJsonObject>

namespace window_helper {

Bridge::Bridge(TrayLink& link, QObject* parent) : QObject(parent), m_link(link) {
  connect(&m_link, &TrayLink::answered, this, &Bridge::answered);
}

void Bridge::call(double id, const QString& command, const QString& arguments) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(arguments.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    fail(id, QStringLiteral("the arguments of %1 are not a JSON object").arg(command));
    return;
  }
  // False when the link is gone or the write fails; the page then still gets an answer for this
  // id.
  if (!m_link.send_call(static_cast<qint64>(id), command, document.object())) {
    fail(id, QStringLiteral("the tray is not there to answer"));
  }
}

// Emits the same signal as a tray answer, so local failures reach the page by the same route.
void Bridge::fail(double id, const QString& text) {
  const QJsonObject answer{{QStringLiteral("answer"), id}, {QStringLiteral("error"), text}};
  emit answered(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
}

} // namespace window_helper
