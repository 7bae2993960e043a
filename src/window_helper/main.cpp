// velto-tray-window: the tray's window in a process of its own. The tray starts it with one end of a
// socket pair at the descriptor given by --link-fd; every call of the page goes to the tray over it,
// and the helper ends when its window closes or when the tray's end closes.

#include "platform/desktop_id.hpp"
#include "shell_api/toolkit_log_rules.hpp"
#include "window_helper/asset_scheme.hpp"
#include "window_helper/bridge.hpp"
#include "window_helper/tray_link.hpp"
#include "window_helper/window.hpp"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using window_helper::TrayLink;

constexpr const char* k_usage = "usage: velto-tray-window --link-fd N (the tray starts this program)";

// The descriptor after --link-fd, or -1.
int link_fd_from(int argc, char** argv) {
  for (int index = 1; index + 1 < argc; ++index) {
    if (std::strcmp(argv[index], "--link-fd") == 0) {
      try {
        std::size_t used = 0;
        const int fd = std::stoi(argv[index + 1], &used);
        return used == std::strlen(argv[index + 1]) && fd >= 0 ? fd : -1;
      } catch (...) {
        return -1;
      }
    }
  }
  return -1;
}

QString read_resource(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A script that runs in the page's own world as the document is made, before any script of it.
QWebEngineScript early_script(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

// The icon the desktop's theme holds for the program once installed; before that (a build tree),
// the same pictures, drawn at build time and carried inside this program.
QIcon application_icon() {
  QIcon drawn;
  QDirIterator pictures(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
  while (pictures.hasNext()) {
    drawn.addFile(pictures.next());
  }
  return QIcon::fromTheme(QString::fromLatin1(platform::k_desktop_id), drawn);
}

} // namespace

int main(int argc, char** argv) {
  const int fd = link_fd_from(argc, argv);
  if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) {
    std::cerr << k_usage << '\n';
    return 64;
  }
  // Qt WebEngine refuses to run as root with its sandbox on; only then is it turned off.
  const bool sandbox_off = ::geteuid() == 0;
  if (sandbox_off) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
  QLoggingCategory::setFilterRules(QString::fromLatin1(shell::k_toolkit_log_rules));
  window_helper::register_asset_scheme();
  // The web engine shares its graphics contexts with the widgets; it asks for this before the app.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(true);
  // Desktops match the window to the launcher entry (its name and icon) by this name.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::k_desktop_id));
  QApplication::setWindowIcon(application_icon());

  TrayLink link(fd);
  if (sandbox_off) {
    link.send_event(
        QStringLiteral("log"),
        {{QStringLiteral("text"), QStringLiteral("running as root, so the web view's sandbox is off")}});
  }
  // Nothing is kept on disk: no cache, no cookies, no local storage between windows.
  QWebEngineProfile profile;
  window_helper::AssetSchemeHandler scheme_handler;
  profile.installUrlSchemeHandler(window_helper::k_scheme, &scheme_handler);
  profile.scripts()->insert(early_script(QStringLiteral("qwebchannel"),
                                         read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"))));
  profile.scripts()->insert(
      early_script(QStringLiteral("velto-bridge"), read_resource(QStringLiteral(":/bridge/bridge.js"))));

  // The channel outlives the page that uses it.
  window_helper::Bridge bridge(link);
  QWebChannel channel;
  channel.registerObject(QStringLiteral("velto"), &bridge);

  window_helper::Page page(&profile);
  QWebEngineSettings* settings = page.settings();
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  page.setWebChannel(&channel);

  window_helper::Window window(&page);
  QObject::connect(&link, &TrayLink::show_requested, &window, &window_helper::Window::bring_forward);
  QObject::connect(&link, &TrayLink::close_requested, &window, &QWidget::close);
  // A helper whose tray went away has nobody to serve.
  QObject::connect(&link, &TrayLink::gone, &app, [] { QCoreApplication::exit(0); });
  QObject::connect(&window, &window_helper::Window::closing, &link,
                   [&link] { link.send_event(QStringLiteral("closed")); });
  QObject::connect(&page, &QWebEnginePage::loadFinished, &link, [&link](bool ok) {
    link.send_event(QStringLiteral("loaded"), {{QStringLiteral("ok"), ok}});
  });
  QObject::connect(
      &page, &QWebEnginePage::renderProcessTerminated, &link,
      [&link](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
        if (status == QWebEnginePage::NormalTerminationStatus) {
          return;
        }
        const char* how = status == QWebEnginePage::CrashedTerminationStatus  ? "crashed"
                          : status == QWebEnginePage::KilledTerminationStatus ? "was killed"
                                                                              : "ended abnormally";
        link.send_event(
            QStringLiteral("ended"),
            {{QStringLiteral("why"),
              QStringLiteral("the page's renderer %1 (exit code %2)").arg(QLatin1String(how)).arg(code)}});
        QCoreApplication::exit(1);
      });

  page.setUrl(QUrl(QString::fromLatin1(window_helper::k_page_address)));
  window.bring_forward();
  link.send_event(QStringLiteral("shown"));
  return QApplication::exec();
}
