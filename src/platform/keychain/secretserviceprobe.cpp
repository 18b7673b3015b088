#include "platform/keychain/secretserviceprobe.h"

#include "platform/keychain/secretserviceschema.h"

#include <QByteArray>
#include <QFileInfo>

#include <dbus/dbus.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace morvane {

namespace {

constexpr char secretsName[] = "org.freedesktop.secrets";
constexpr char secretsPath[] = "/org/freedesktop/secrets";
constexpr char serviceInterface[] = "org.freedesktop.Secret.Service";
constexpr char collectionInterface[] = "org.freedesktop.Secret.Collection";

struct MessageRelease {
    void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageRelease>;

struct ConnectionRelease {
    void operator()(DBusConnection *connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionRelease>;

// Where the session bus is, as GLib finds it: the environment, else the bus in the user's runtime folder.
QByteArray sessionBusAddress()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray socket = runtimeFolder + "/bus";
    if (runtimeFolder.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(socket)))
        return {};
    char *escaped = dbus_address_escape_value(socket.constData());
    const QByteArray found = escaped ? "unix:path=" + QByteArray(escaped) : QByteArray();
    dbus_free(escaped);
    return found;
}

Message methodCall(const char *destination, const char *path, const char *interface, const char *method)
{
    return Message(dbus_message_new_method_call(destination, path, interface, method));
}

bool appendStrings(DBusMessageIter *arguments, std::initializer_list<const char *> strings)
{
    for (const char *text : strings) {
        if (!dbus_message_iter_append_basic(arguments, DBUS_TYPE_STRING, &text))
            return false;
    }
    return true;
}

// `message` with `strings` as its arguments; nothing when they could not be added.
Message withStrings(Message message, std::initializer_list<const char *> strings)
{
    if (!message)
        return nullptr;
    DBusMessageIter arguments;
    dbus_message_iter_init_append(message.get(), &arguments);
    return appendStrings(&arguments, strings) ? std::move(message) : nullptr;
}

// `message` with one {string: string} dictionary as its argument.
Message withAttributes(Message message, std::initializer_list<std::pair<const char *, const char *>> attributes)
{
    if (!message)
        return nullptr;
    DBusMessageIter arguments;
    DBusMessageIter dictionary;
    dbus_message_iter_init_append(message.get(), &arguments);
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{ss}", &dictionary))
        return nullptr;
    for (const auto &[name, value] : attributes) {
        DBusMessageIter entry;
        if (!dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
            || !appendStrings(&entry, {name, value}) || !dbus_message_iter_close_container(&dictionary, &entry))
            return nullptr;
    }
    return dbus_message_iter_close_container(&arguments, &dictionary) ? std::move(message) : nullptr;
}

bool emptyArray(DBusMessageIter *array)
{
    DBusMessageIter element;
    dbus_message_iter_recurse(array, &element);
    return dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_INVALID;
}

// One exchange after another over a connection of its own, each within the limit.
class Conversation {
public:
    explicit Conversation(std::chrono::milliseconds limit) : m_limit(int(limit.count())) {}

    bool open()
    {
        const QByteArray address = sessionBusAddress();
        if (address.isEmpty())
            return false;
        DBusError error;
        dbus_error_init(&error);
        m_connection.reset(dbus_connection_open_private(address.constData(), &error));
        dbus_error_free(&error);
        if (!m_connection)
            return false;
        dbus_connection_set_exit_on_disconnect(m_connection.get(), false);
        // The bus takes no other message before this greeting.
        return bool(ask(methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"), ""));
    }

    // The reply, when it came in time and carries `signature`.
    Message ask(Message request, const char *signature)
    {
        if (!request)
            return nullptr;
        DBusError error;
        dbus_error_init(&error);
        Message reply(dbus_connection_send_with_reply_and_block(m_connection.get(), request.get(), m_limit, &error));
        dbus_error_free(&error);
        if (!reply || (*signature && !dbus_message_has_signature(reply.get(), signature)))
            return nullptr;
        return reply;
    }

private:
    int m_limit;
    Connection m_connection;
};

// Whether a search by the item's attributes found nothing, unlocked or locked.
bool noItemFound(Conversation &conversation, const QString &service, const QString &account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const Message found = conversation.ask(
        withAttributes(methodCall(secretsName, secretsPath, serviceInterface, "SearchItems"),
                       {{secretservice::schemaAttribute, secretservice::schemaName},
                        {secretservice::serviceAttribute, serviceText.constData()},
                        {secretservice::accountAttribute, accountText.constData()}}),
        "aoao");
    if (!found)
        return false;
    DBusMessageIter lists;
    dbus_message_iter_init(found.get(), &lists);
    if (!emptyArray(&lists))
        return false;
    dbus_message_iter_next(&lists);
    return emptyArray(&lists);
}

// Whether the default keyring is missing or unlocked: a locked one may hide its items from
// searches altogether, as some services do.
bool defaultKeyringShowsAllItems(Conversation &conversation)
{
    const Message alias =
        conversation.ask(withStrings(methodCall(secretsName, secretsPath, serviceInterface, "ReadAlias"), {"default"}), "o");
    if (!alias)
        return false;
    DBusMessageIter aliasReply;
    const char *collection = nullptr;
    dbus_message_iter_init(alias.get(), &aliasReply);
    dbus_message_iter_get_basic(&aliasReply, &collection);
    if (qstrcmp(collection, secretservice::noObject) == 0)
        return true;

    const Message locked = conversation.ask(
        withStrings(methodCall(secretsName, collection, DBUS_INTERFACE_PROPERTIES, "Get"), {collectionInterface, "Locked"}),
        "v");
    if (!locked)
        return false;
    DBusMessageIter variant;
    DBusMessageIter value;
    dbus_message_iter_init(locked.get(), &variant);
    dbus_message_iter_recurse(&variant, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN)
        return false;
    dbus_bool_t isLocked = true;
    dbus_message_iter_get_basic(&value, &isLocked);
    return !isLocked;
}

} // namespace

bool SecretServiceProbe::certainlyAbsent(const QString &service, const QString &account) const
{
    Conversation conversation(m_limit);
    return conversation.open() && noItemFound(conversation, service, account)
        && defaultKeyringShowsAllItems(conversation);
}

} // namespace morvane
