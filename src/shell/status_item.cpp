#include "shell/status_item.hpp"

#include "shell/icon_image.hpp"
#include "shell/qt_menu.hpp"

#include <QCursor>
#include <QGuiApplication>

namespace shell {

void StatusItem::LaterDeleter::operator()(QMenu* menu) const {
  // The menu may be the one whose signal is running right now (an item chosen from it).
  menu->deleteLater();
}

StatusItem::StatusItem(const Host& host, const Image& icon, const std::string& tooltip)
    : m_host(host), m_tray(icon_from_image(icon)), m_menu(make_menu({})) {
  m_tray.setToolTip(QString::fromStdString(tooltip));
  m_tray.setContextMenu(m_menu.get());
  QObject::connect(&m_tray, &QSystemTrayIcon::activated, &m_tray,
                   [this](QSystemTrayIcon::ActivationReason reason) { on_activated(reason); });
  // Without a tray host yet Qt keeps the icon and shows it when one starts.
  m_tray.show();
}

StatusItem::~StatusItem() {
  m_tray.setContextMenu(nullptr);
  m_tray.hide();
  // Gone now, with no more signals to this item: a later deletion would still report a menu it
  // closed to a host that may be gone.
  QObject::disconnect(m_menu.get(), nullptr, nullptr, nullptr);
  delete m_menu.release();
}

void StatusItem::set_icon(const Image& icon) {
  m_tray.setIcon(icon_from_image(icon));
}

void StatusItem::set_tooltip(const std::string& tooltip) {
  m_tray.setToolTip(QString::fromStdString(tooltip));
}

std::string StatusItem::set_menu(const std::vector<MenuEntry>& entries) {
  // One menu for the item's whole life, changed in place: a D-Bus menu host may be reading it at any
  // moment, and a menu replaced under it would be read after it was gone.
  update_menu(*m_menu, entries, [this](const QAction& action) { on_chosen(action); });
  return {};
}

std::vector<MenuEntry> StatusItem::current_menu() const {
  return read_menu(*m_menu);
}

std::string StatusItem::tooltip() const {
  return m_tray.toolTip().toStdString();
}

StatusItem::MenuPointer StatusItem::make_menu(const std::vector<MenuEntry>& entries) {
  MenuPointer menu(new QMenu);
  fill_menu(*menu, entries, [this](const QAction& action) { on_chosen(action); });
  // Only the status item's own menu reports opening and closing; its submenus do not.
  QObject::connect(menu.get(), &QMenu::aboutToShow, menu.get(), [this] {
    if (m_host.menu_shown) {
      m_host.menu_shown();
    }
  });
  QObject::connect(menu.get(), &QMenu::aboutToHide, menu.get(), [this] {
    if (m_host.menu_hidden) {
      m_host.menu_hidden();
    }
  });
  return menu;
}

void StatusItem::on_activated(QSystemTrayIcon::ActivationReason reason) {
  // A right click opens the context menu by itself; a left click opens the same menu here. A
  // click soon after the last one arrives as a double click: it opens the menu as well.
  const bool left_click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
  if (left_click && !m_menu->isVisible()) {
    m_menu->popup(QCursor::pos());
  }
}

void StatusItem::on_chosen(const QAction& action) {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  const bool alternate = held.testAnyFlags(Qt::ControlModifier | Qt::AltModifier);
  if (m_host.menu_chosen) {
    m_host.menu_chosen(action.data().toString().toStdString(), alternate);
  }
}

} // namespace shell
