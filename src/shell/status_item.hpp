#pragma once
// The status item: the tray icon with its tooltip and menu, and the menu's events handed to the
// program. Main thread only.

#include "shell_api/shell_api.hpp"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>
#include <string>
#include <vector>

namespace shell {

class StatusItem {
public:
  // Shows the icon with the tooltip and an empty menu; `host` outlives the item.
  StatusItem(const Host& host, const Image& icon, const std::string& tooltip);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  void set_icon(const Image& icon);
  void set_tooltip(const std::string& tooltip);
  // Replaces the menu with one built from the entries; an empty text when it was set.
  std::string set_menu(const std::vector<MenuEntry>& entries);

  std::vector<MenuEntry> current_menu() const;
  std::string tooltip() const;
  const QSystemTrayIcon& tray() const { return m_tray; }
  QMenu& menu() { return *m_menu; }

private:
  struct LaterDeleter {
    void operator()(QMenu* menu) const;
  };
  using MenuPointer = std::unique_ptr<QMenu, LaterDeleter>;

  MenuPointer make_menu(const std::vector<MenuEntry>& entries);
  void on_activated(QSystemTrayIcon::ActivationReason reason);
  void on_chosen(const QAction& action);

  const Host& m_host;
  QSystemTrayIcon m_tray;
  MenuPointer m_menu;
};

} // namespace shell
