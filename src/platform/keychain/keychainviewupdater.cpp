#include "platform/keychain/keychainviewupdater.h"

#include "platform/keychain/keychainview.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

namespace morvane {

namespace {
const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
QByteArray itemPath(const QDBusMessage &signal)
{
    return signal.arguments().value(0).value<QDBusObjectPath>().path().toUtf8();
}
} // namespace

KeychainViewUpdater::KeychainViewUpdater(KeychainView &view, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_view(view), m_serviceWatcher(secretsName, bus, QDBusServiceWatcher::WatchForRegistration)
{
    // Every collection's signals, as whole messages: Qt 6.4 refuses to connect a slot that takes
    // an object path. Signals from the service only: another program's would still cost no more
    // than a read on the view's thread.
    bus.connect(secretsName, QString(), collectionInterface, QStringLiteral("ItemCreated"), this,
                SLOT(itemCreatedOrChanged(QDBusMessage)));
    bus.connect(secretsName, QString(), collectionInterface, QStringLiteral("ItemChanged"), this,
                SLOT(itemCreatedOrChanged(QDBusMessage)));
    bus.connect(secretsName, QString(), collectionInterface, QStringLiteral("ItemDeleted"), this,
                SLOT(itemDeleted(QDBusMessage)));
    // Items may have changed while no service was there to tell.
    connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { m_view.storeRestarted(); });
}

void KeychainViewUpdater::itemCreatedOrChanged(const QDBusMessage &signal)
{
    m_view.itemChanged(itemPath(signal));
}

void KeychainViewUpdater::itemDeleted(const QDBusMessage &signal)
{
    m_view.itemDeleted(itemPath(signal));
}

} // namespace morvane
