/*
 * Declares the page's URL scheme to the web engine and answers its requests from files in the
 * program's Qt resources.
 */
#include "window_helper/asset_scheme.hpp"

#include "page_files.hpp" // generated from web/files.txt

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace window_helper {

void register_asset_scheme() {
  QWebEngineUrlScheme scheme(k_scheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl address = job->requestUrl();
  if (address.host() != QStringLiteral("app") || job->requestMethod() != QByteArrayLiteral("GET")) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QString path = address.path();
  // The path must equal a listed entry exactly, so nothing outside the list is opened: a listed
  // /index.html is read from :/page/index.html.
  for (const PageFile& file : k_page_files) {
    if (path != QLatin1String(file.path)) {
      continue;
    }
    QFile resource(QStringLiteral(":/page") + path);
    if (!resource.open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    // The engine reads the body after this method returns, so the buffer lives on the heap and its
    // parent, the job, deletes it.
    auto* body = new QBuffer(job);
    body->setData(resource.readAll());
    job->reply(file.mime_type, body);
    return;
  }
  job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

} // namespace window_helper
