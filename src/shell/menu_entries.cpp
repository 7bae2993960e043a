#include "shell/menu_entries.hpp"

namespace shell {

void fill_menu(QMenu& menu, const std::vector<MenuEntry>& entries, const ActionChosen& chosen) {
  for (const MenuEntry& entry : entries) {
    const QString label = QString::fromStdString(entry.label);
    const QString id = QString::fromStdString(entry.id);
    switch (entry.kind) {
    case MenuEntry::Kind::Separator:
      menu.addSeparator();
      break;
    case MenuEntry::Kind::Submenu: {
      auto* submenu = new QMenu(label, &menu);
      submenu->menuAction()->setData(id);
      submenu->menuAction()->setEnabled(entry.enabled);
      fill_menu(*submenu, entry.children, chosen);
      menu.addMenu(submenu);
      break;
    }
    case MenuEntry::Kind::Item: {
      QAction* action = menu.addAction(label);
      action->setData(id);
      action->setEnabled(entry.enabled);
      QObject::connect(action, &QAction::triggered, &menu, [action, chosen] { chosen(*action); });
      break;
    }
    }
  }
}

std::vector<MenuEntry> read_menu(const QMenu& menu) {
  std::vector<MenuEntry> entries;
  for (const QAction* action : menu.actions()) {
    MenuEntry entry;
    if (action->isSeparator()) {
      entry.kind = MenuEntry::Kind::Separator;
    } else {
      entry.label = action->text().toStdString();
      entry.id = action->data().toString().toStdString();
      entry.enabled = action->isEnabled();
      if (const QMenu* submenu = action->menu(); submenu != nullptr) {
        entry.kind = MenuEntry::Kind::Submenu;
        entry.children = read_menu(*submenu);
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

} // namespace shell
