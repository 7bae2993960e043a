// The library's entry point: the application object, the event loop, and the Api the program
// drives the shell through.

#include "platform/desktop_id.hpp"
#include "shell/pictures.hpp"
#include "shell/status_item.hpp"
#include "shell_api/shell_api.hpp"
#include "shell_api/toolkit_log_rules.hpp"

#include <QApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTimer>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

// The application that runs posted tasks, while its event loop may still run them. Other threads
// read it under the mutex, so a task posted while the loop ends is dropped, never sent to an
// application object that is being destroyed.
std::mutex g_post_mutex;
QCoreApplication* g_post_target = nullptr;

void set_post_target(QCoreApplication* target) {
  const std::lock_guard lock(g_post_mutex);
  g_post_target = target;
}

void post(std::function<void()> task) {
  const std::lock_guard lock(g_post_mutex);
  if (g_post_target != nullptr) {
    QMetaObject::invokeMethod(g_post_target, std::move(task), Qt::QueuedConnection);
  }
}

const char* k_no_status_item = "there is no status item yet";

// Points every member of the Api at the status item (made by create_status_item).
void fill_api(shell::Api& api, const shell::Host& host, std::optional<shell::StatusItem>& item) {
  api.post = post;
  api.create_status_item = [&host, &item](const shell::Image& icon, const std::string& tooltip) {
    item.reset();
    item.emplace(host, icon, tooltip);
  };
  api.set_icon = [&item](const shell::Image& icon) {
    if (item) {
      item->set_icon(icon);
    }
  };
  api.set_tooltip = [&item](const std::string& tooltip) {
    if (item) {
      item->set_tooltip(tooltip);
    }
  };
  api.set_menu = [&item](const std::vector<shell::MenuEntry>& entries) -> std::string {
    return item ? item->set_menu(entries) : k_no_status_item;
  };
  api.tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  api.quit = [](int status) { QCoreApplication::exit(status); };
  api.current_menu = [&item] { return item ? item->current_menu() : std::vector<shell::MenuEntry>{}; };
  api.tooltip = [&item] { return item ? item->tooltip() : std::string(); };
  api.save_pictures = [&item](const std::string& folder) -> util::Result<std::vector<std::string>> {
    if (!item) {
      return util::fail(k_no_status_item);
    }
    return shell::save_pictures(item->tray(), item->menu(), folder);
  };
}

// Empties every member but `post`, which other threads may be calling (it drops tasks from now
// on): the others would point at objects that are gone.
void clear_api(shell::Api& api) {
  api.create_status_item = {};
  api.set_icon = {};
  api.set_tooltip = {};
  api.set_menu = {};
  api.tray_available = {};
  api.quit = {};
  api.current_menu = {};
  api.tooltip = {};
  api.save_pictures = {};
}

// The host of the application being built: Qt reports a platform it cannot open as a fatal message and
// aborts after it; the host logs it instead and the process ends with status 1.
const shell::Host* g_starting_host = nullptr;
QtMessageHandler g_usual_handler = nullptr;

// Qt's status item on Wayland connects to a signal of the X11 platform that Wayland lacks and warns
// each time; nothing is wrong, and the session's log is no place for it.
bool is_known_noise(const QString& message) {
  return message.contains(QLatin1String("systemTrayWindowChanged"));
}

void on_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!is_known_noise(message)) {
    g_usual_handler(type, context, message);
  }
}

void on_message_while_starting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    on_message(type, context, message);
    return;
  }
  // Qt's text runs on with advice and a list of every plugin; its first line says what went wrong,
  // less the advice to reinstall, which is no help when the display is what failed.
  QString first_line = message.section(QLatin1Char('\n'), 0, 0).trimmed();
  first_line.remove(QLatin1String(" Reinstalling the application may fix this problem."));
  if (g_starting_host != nullptr && g_starting_host->cannot_start) {
    g_starting_host->cannot_start(first_line.toStdString());
  }
  std::_Exit(1);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
velto_shell_run(int argc, char** argv, const shell::Host* host, shell::Api* api) {
  g_starting_host = host;
  QLoggingCategory::setFilterRules(QString::fromLatin1(shell::k_toolkit_log_rules));
  g_usual_handler = qInstallMessageHandler(on_message_while_starting);
  QApplication application(argc, argv);
  qInstallMessageHandler(on_message);
  // The tray has no main window; closing any window must not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  // The status item and its notices belong to the program the launcher entry describes.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::k_desktop_id));
  if (host->right_to_left) {
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  }
  std::optional<shell::StatusItem> item;
  fill_api(*api, *host, item);
  set_post_target(&application);
  QTimer::singleShot(0, &application, [host] {
    if (host->ready) {
      host->ready();
    }
  });
  const int status = QApplication::exec();
  set_post_target(nullptr);
  item.reset();
  clear_api(*api);
  return status;
}
