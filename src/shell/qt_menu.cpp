#include "shell/qt_menu.hpp"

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

namespace {

bool same_shape(const QMenu& menu, const std::vector<MenuEntry>& entries) {
  const QList<QAction*> actions = menu.actions();
  if (actions.size() != static_cast<qsizetype>(entries.size())) {
    return false;
  }
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const QAction& action = *actions[i];
    const MenuEntry& entry = entries[static_cast<std::size_t>(i)];
    const QMenu* submenu = action.menu();
    const bool alike = entry.kind == MenuEntry::Kind::Separator ? action.isSeparator()
                       : entry.kind == MenuEntry::Kind::Submenu
                           ? submenu != nullptr && same_shape(*submenu, entry.children)
                           : !action.isSeparator() && submenu == nullptr;
    if (!alike) {
      return false;
    }
  }
  return true;
}

// Sets each action's label, id and enabled state from its entry; the shapes are the same.
void relabel(QMenu& menu, const std::vector<MenuEntry>& entries) {
  const QList<QAction*> actions = menu.actions();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    QAction& action = *actions[i];
    const MenuEntry& entry = entries[static_cast<std::size_t>(i)];
    if (entry.kind == MenuEntry::Kind::Separator) {
      continue;
    }
    const QString label = QString::fromStdString(entry.label);
    const QString id = QString::fromStdString(entry.id);
    if (action.text() != label) {
      action.setText(label);
    }
    if (action.data().toString() != id) {
      action.setData(id);
    }
    if (action.isEnabled() != entry.enabled) {
      action.setEnabled(entry.enabled);
    }
    if (entry.kind == MenuEntry::Kind::Submenu) {
      relabel(*action.menu(), entry.children);
    }
  }
}

} // namespace

void update_menu(QMenu& menu, const std::vector<MenuEntry>& entries, const ActionChosen& chosen) {
  if (same_shape(menu, entries)) {
    relabel(menu, entries);
    return;
  }
  // Emptying a menu leaves its submenus, which it owns as children; they go with the event loop's
  // next turn, as one of their items may be the one whose signal is running.
  for (QAction* action : menu.actions()) {
    if (QMenu* submenu = action->menu(); submenu != nullptr) {
      submenu->deleteLater();
    }
  }
  menu.clear();
  fill_menu(menu, entries, chosen);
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
