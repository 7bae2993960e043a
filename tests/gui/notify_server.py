#!/usr/bin/python3
# A stand-in for the desktop's notification service on the session bus, for the tray's tests. Each
# Notify call is written to FILE as one JSON line (its id, replaces_id, summary, body, actions and
# whether an image came with it). It says it reads bodies as markup. The method Invoke(id, action)
# on the interface org.velto.test.Notifications emits ActionInvoked as a person's click would. Prints
# "ready" once the service's name is owned.
# usage: tests/gui/notify_server.py FILE
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST = "org.velto.test.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, record):
        self.record = record
        self.next_id = 0
        self.name = dbus.service.BusName(SERVICE, bus)
        super().__init__(bus, PATH)

    @dbus.service.method(SERVICE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        if replaces_id:
            shown = int(replaces_id)
        else:
            self.next_id += 1
            shown = self.next_id
        image = hints.get("image-data")
        line = {
            "id": shown,
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "image": None if image is None else [int(image[0]), int(image[1]), len(image[6])],
            "expire_timeout": int(expire_timeout),
        }
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(line) + "\n")
        return dbus.UInt32(shown)

    @dbus.service.method(SERVICE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("velto-test", "velto", "1", "1.2")

    @dbus.service.method(SERVICE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        # As dunst and most services do: the tray must then escape what its bodies quote.
        return ["actions", "body", "body-markup"]

    @dbus.service.method(SERVICE, in_signature="u", out_signature="")
    def CloseNotification(self, shown):
        self.NotificationClosed(shown, 3)

    @dbus.service.signal(SERVICE, signature="us")
    def ActionInvoked(self, shown, action):
        pass

    @dbus.service.signal(SERVICE, signature="uu")
    def NotificationClosed(self, shown, reason):
        pass

    @dbus.service.method(TEST, in_signature="us", out_signature="")
    def Invoke(self, shown, action):
        self.ActionInvoked(shown, action)


def main():
    DBusGMainLoop(set_as_default=True)
    server = Server(dbus.SessionBus(), sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()
    return server


if __name__ == "__main__":
    sys.exit(main() and 0)
