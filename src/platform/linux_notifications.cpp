// The notification client through GIO's GDBus, which the platform layer links already for the
// Trash: no second D-Bus library in the tray, and the connection and its signals come with GLib.

#include "i18n/translate.hpp"
#include "platform/desktop_id.hpp"
#include "platform/notifications.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace platform {
namespace {

constexpr const char* k_service = "org.freedesktop.Notifications";
constexpr const char* k_object = "/org/freedesktop/Notifications";
constexpr int k_call_timeout_ms = 5000;

std::string taken_message(GError* error, const char* otherwise) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : otherwise;
  if (error != nullptr) {
    g_error_free(error);
  }
  return text;
}

class GioNotificationClient final : public NotificationClient {
public:
  GioNotificationClient(GDBusConnection* bus, NoticeEvents events)
      : m_bus(bus), m_events(std::move(events)), m_context(g_main_context_new()),
        m_loop(g_main_loop_new(m_context, FALSE)) {
    // Signals are delivered in the context that was the thread's default when subscribing: ours,
    // whose loop runs on a thread of its own, apart from the toolkit's.
    // Only the service's own signals count: any program on the bus may send a signal with its
    // interface, and a clicked notification opens the window.
    g_main_context_push_thread_default(m_context);
    m_action_subscription =
        g_dbus_connection_signal_subscribe(m_bus, k_service, k_service, "ActionInvoked", k_object, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    m_closed_subscription =
        g_dbus_connection_signal_subscribe(m_bus, k_service, k_service, "NotificationClosed", k_object,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    g_main_context_pop_thread_default(m_context);
    m_thread = std::thread([loop = m_loop] { g_main_loop_run(loop); });
  }

  ~GioNotificationClient() override {
    g_dbus_connection_signal_unsubscribe(m_bus, m_action_subscription);
    g_dbus_connection_signal_unsubscribe(m_bus, m_closed_subscription);
    g_main_loop_quit(m_loop);
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
    g_object_unref(m_bus);
  }

  GioNotificationClient(const GioNotificationClient&) = delete;
  GioNotificationClient& operator=(const GioNotificationClient&) = delete;

  util::Result<std::uint32_t> notify(const DesktopNotice& notice) override {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    // TRANSLATORS: the label of a desktop notification's action that opens the tray's window.
    g_variant_builder_add(&actions, "s", i18n::trp("notification action", "Open"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(k_desktop_id));
    const auto expected =
        static_cast<std::size_t>(notice.icon_width) * static_cast<std::size_t>(notice.icon_height) * 4;
    if (notice.icon_width > 0 && notice.icon_height > 0 && notice.icon_rgba.size() == expected) {
      GVariant* pixels =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, notice.icon_rgba.data(), notice.icon_rgba.size(), 1);
      g_variant_builder_add(&hints, "{sv}", "image-data",
                            g_variant_new("(iiibii@ay)", notice.icon_width, notice.icon_height,
                                          notice.icon_width * 4, TRUE, 8, 4, pixels));
    }
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", "Velto", notice.replaces, "", notice.title.c_str(),
                                        notice.body.c_str(), &actions, &hints, -1);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_bus, k_service, k_object, k_service, "Notify", arguments,
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                  k_call_timeout_ms, nullptr, &error);
    if (reply == nullptr) {
      return util::fail(taken_message(error, "the notification service gave no reason"));
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    return std::uint32_t{id};
  }

  util::Result<std::vector<std::string>> capabilities() override {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_bus, k_service, k_object, k_service, "GetCapabilities",
                                                  nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                  k_call_timeout_ms, nullptr, &error);
    if (reply == nullptr) {
      return util::fail(taken_message(error, "the notification service gave no reason"));
    }
    std::vector<std::string> listed;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    const gchar* one = nullptr;
    while (g_variant_iter_loop(iter, "&s", &one)) {
      listed.emplace_back(one);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return listed;
  }

private:
  static void on_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* signal, GVariant* parameters,
                        gpointer self_pointer) {
    auto* self = static_cast<GioNotificationClient*>(self_pointer);
    const std::string name = signal;
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (self->m_events.action) {
        self->m_events.action(id, action);
      }
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      if (self->m_events.closed) {
        self->m_events.closed(id);
      }
    }
  }

  GDBusConnection* m_bus;
  NoticeEvents m_events;
  GMainContext* m_context;
  GMainLoop* m_loop;
  guint m_action_subscription = 0;
  guint m_closed_subscription = 0;
  std::thread m_thread;
};

} // namespace

util::Result<std::unique_ptr<NotificationClient>> connect_notifications(NoticeEvents events) {
  // Without an address GIO would fall back on starting a bus of its own (dbus-launch): not for us.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  if ((address == nullptr || *address == '\0') &&
      (runtime == nullptr || *runtime == '\0' ||
       !std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored))) {
    return util::fail("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    return util::fail(taken_message(error, "no session bus"));
  }
  // GIO's shared connection ends the process with SIGTERM when the bus goes away; the tray outlives
  // its bus and only stops showing notifications.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return std::unique_ptr<NotificationClient>(std::make_unique<GioNotificationClient>(bus, std::move(events)));
}

} // namespace platform
