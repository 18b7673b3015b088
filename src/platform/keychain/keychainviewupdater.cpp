#include "platform/keychain/keychainviewupdater.h"

#include "platform/keychain/keychainview.h"

#include <QDBusObjectPath>

namespace morvane {

namespace {
const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
} // namespace

KeychainViewUpdater::KeychainViewUpdater(KeychainView &view, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_view(view), m_serviceWatcher(secretsName, bus, QDBusServiceWatcher::WatchForRegistration)
{
    // Every collection's signals, from the Secret Service only.
    bus.connect(secretsName, QString(), collectionInterface, QStringLiteral("ItemCreated"), this,
                SLOT(itemCreatedOrChanged(QDBusObjectPath)));
    bus.connect(secretsName, QString(), collectionInterface, QStringLiteral("ItemChanged"), this,
                SLOT(itemCreatedOrChanged(QDBusObjectPath)));
    bus.connect(secretsName, QString(), collectionInterface, QStringLiteral("ItemDeleted"), this,
                SLOT(itemDeleted(QDBusObjectPath)));
    // Items may have changed while no service was there to tell.
    connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { m_view.storeRestarted(); });
}

void KeychainViewUpdater::itemCreatedOrChanged(const QDBusObjectPath &item)
{
    m_view.itemChanged(item.path().toUtf8());
}

void KeychainViewUpdater::itemDeleted(const QDBusObjectPath &item)
{
    m_view.itemDeleted(item.path().toUtf8());
}

} // namespace morvane
