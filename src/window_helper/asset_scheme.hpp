#pragma once
// The page's own scheme, velto://app/NAME: serves the page's files carried in the program, and
// nothing else.

#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>

namespace window_helper {

inline constexpr const char* k_scheme = "velto";
inline constexpr const char* k_page_address = "velto://app/index.html";

// Declares the scheme (secure, with a host, so that 'self' in the page's policy means the
// page's own files). Must run before the application object is made.
void register_asset_scheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  // Answers with the file for the address's path, or fails with "not found".
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

} // namespace window_helper
