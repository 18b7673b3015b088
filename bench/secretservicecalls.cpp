#include "secretservicecalls.h"

#include <dbus/dbus.h>

#include <chrono>

namespace {

constexpr char secretsName[] = "org.freedesktop.secrets";

DBusMessage *callBus(const char *method, const char *interface = DBUS_INTERFACE_DBUS)
{
    return dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, interface, method);
}

std::string nameOwner(DBusConnection *connection, const char *name)
{
    DBusMessage *request = callBus("GetNameOwner");
    dbus_message_append_args(request, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, request, 1000, nullptr);
    dbus_message_unref(request);
    const char *owner = nullptr;
    std::string found;
    if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
        found = owner;
    if (reply)
        dbus_message_unref(reply);
    return found;
}

} // namespace

SecretServiceCalls::SecretServiceCalls()
{
    m_monitor = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    m_marker = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    if (!m_monitor || !m_marker)
        return;
    dbus_connection_set_exit_on_disconnect(m_monitor, false);
    dbus_connection_set_exit_on_disconnect(m_marker, false);
    m_markerName = dbus_bus_get_unique_name(m_marker);
    m_serviceOwner = nameOwner(m_monitor, secretsName);

    DBusMessage *request = callBus("BecomeMonitor", "org.freedesktop.DBus.Monitoring");
    DBusMessageIter arguments;
    DBusMessageIter rules;
    const char *rule = "type='method_call'";
    const dbus_uint32_t flags = 0;
    dbus_message_iter_init_append(request, &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &rules);
    dbus_message_iter_append_basic(&rules, DBUS_TYPE_STRING, &rule);
    dbus_message_iter_close_container(&arguments, &rules);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &flags);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(m_monitor, request, 1000, nullptr);
    dbus_message_unref(request);
    m_watching = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
    if (reply)
        dbus_message_unref(reply);
    if (m_watching)
        m_thread = std::thread([this] { watch(); });
}

SecretServiceCalls::~SecretServiceCalls()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    for (DBusConnection *connection : {m_monitor, m_marker}) {
        if (!connection)
            continue;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
}

void SecretServiceCalls::watch()
{
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        if (!dbus_connection_read_write(m_monitor, 100))
            return;
        while (DBusMessage *message = dbus_connection_pop_message(m_monitor)) {
            const char *destination = dbus_message_get_destination(message);
            const char *sender = dbus_message_get_sender(message);
            const bool toService = destination && (destination == std::string(secretsName) || destination == m_serviceOwner);
            if (toService) {
                const std::lock_guard lock(m_mutex);
                if (sender && sender == m_markerName)
                    m_lastMarker = dbus_message_get_serial(message);
                else
                    ++m_calls;
                m_seen.notify_all();
            }
            dbus_message_unref(message);
        }
    }
}

int SecretServiceCalls::count()
{
    if (!m_watching)
        return 0;
    DBusMessage *ping = dbus_message_new_method_call(secretsName, "/org/freedesktop/secrets", DBUS_INTERFACE_PEER, "Ping");
    dbus_message_set_no_reply(ping, TRUE);
    dbus_uint32_t serial = 0;
    dbus_connection_send(m_marker, ping, &serial);
    dbus_connection_flush(m_marker);
    dbus_message_unref(ping);
    std::unique_lock lock(m_mutex);
    m_seen.wait_for(lock, std::chrono::seconds(5), [&] { return m_lastMarker >= serial; });
    return m_calls;
}
