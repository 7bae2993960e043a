#include "shell/pictures.hpp"

#include <QAction>
#include <QDir>
#include <QPixmap>

namespace shell {
namespace {

constexpr int k_icon_size = 64;

util::Result<std::string> save_png(const QPixmap& picture, const QString& path) {
  if (picture.isNull()) {
    return util::fail("there is nothing to draw for " + path.toStdString());
  }
  if (!picture.save(path, "PNG")) {
    return util::fail("cannot write " + path.toStdString());
  }
  return path.toStdString();
}

// Shows the menu as a click would, grabs what it draws, and closes it again.
QPixmap grab_open(QMenu& menu, const QPoint& where) {
  menu.popup(where);
  QPixmap picture = menu.grab();
  menu.hide();
  return picture;
}

} // namespace

util::Result<std::vector<std::string>> save_pictures(const QSystemTrayIcon& tray, QMenu& menu,
                                                     const std::string& folder) {
  const QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) {
    return util::fail("no folder " + folder);
  }
  // Beside the icon where Qt knows where it is, else in the screen's corner.
  const QPoint where = tray.geometry().isValid() ? tray.geometry().bottomLeft() : QPoint(0, 0);
  std::vector<std::pair<QPixmap, QString>> pictures;
  pictures.emplace_back(tray.icon().pixmap(k_icon_size, k_icon_size), QStringLiteral("icon.png"));
  pictures.emplace_back(grab_open(menu, where), QStringLiteral("menu.png"));
  const QList<QAction*> actions = menu.actions();
  for (qsizetype position = 0; position < actions.size(); ++position) {
    if (QMenu* submenu = actions[position]->menu(); submenu != nullptr) {
      pictures.emplace_back(grab_open(*submenu, where), QStringLiteral("menu-%1.png").arg(position));
    }
  }

  std::vector<std::string> written;
  for (const auto& [picture, name] : pictures) {
    util::Result<std::string> saved = save_png(picture, dir.filePath(name));
    if (!saved) {
      return saved.failure();
    }
    written.push_back(std::move(*saved));
  }
  return written;
}

} // namespace shell
