#include "window_helper/window.hpp"

#include "window_helper/asset_scheme.hpp"

#include <QCloseEvent>

namespace window_helper {

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  (void)type;
  (void)is_main_frame;
  return url.scheme() == QLatin1String(k_scheme);
}

QWebEnginePage* Page::createWindow(WebWindowType type) {
  (void)type;
  return nullptr;
}

Window::Window(QWebEnginePage* page) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("Velto"));
  setPage(page);
  resize(780, 560);
  setMinimumSize(480, 320);
}

void Window::bring_forward() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void Window::closeEvent(QCloseEvent* event) {
  emit closing();
  QWebEngineView::closeEvent(event);
}

} // namespace window_helper
