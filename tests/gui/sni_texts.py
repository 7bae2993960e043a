#!/usr/bin/python3
# Prints what a person reads of the tray's StatusNotifierItem: its tooltip and every label of its menu
# and submenus, one a line, as a host reads them over D-Bus (dbusmenu).
import sys

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def labels(layout, out):
    _, properties, children = layout
    label = properties.get("label")
    if label:
        # dbusmenu marks the mnemonic with "_" and doubles a literal one.
        out.append(str(label).replace("__", "\0").replace("_", "").replace("\0", "_"))
    for child in children:
        labels(child, out)


def main():
    bus = dbus.SessionBus()
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE)
    if not items:
        print("no status item is registered", file=sys.stderr)
        return 1
    owner, _, path = str(items[0]).partition("/")
    item = bus.get_object(owner, "/" + path)
    _, _, title, text = item.Get(ITEM, "ToolTip", dbus_interface=dbus.PROPERTIES_IFACE)
    texts = [str(title), str(text)]
    menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.Interface(bus.get_object(owner, menu_path), MENU)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    labels(layout, texts)
    for line in texts:
        if line:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
