#pragma once
// The window labelled "main": a web view showing the page, whose page refuses to go anywhere but
// the page's own scheme and never opens a window of its own.

#include <QWebEnginePage>
#include <QWebEngineView>

namespace window_helper {

class Page : public QWebEnginePage {
  Q_OBJECT
public:
  using QWebEnginePage::QWebEnginePage;

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

class Window : public QWebEngineView {
  Q_OBJECT
public:
  explicit Window(QWebEnginePage* page);

  // Un-minimises, shows and gives the focus to the window, in that order.
  void bring_forward();

signals:
  // The window is closing (its close button, or the page asked).
  void closing();

protected:
  void closeEvent(QCloseEvent* event) override;
};

} // namespace window_helper
