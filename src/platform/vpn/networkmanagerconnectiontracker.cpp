#include "platform/vpn/networkmanagerconnectiontracker.h"

#include "platform/dispatch/mainqueue.h"
#include "platform/vpn/networkmanagerdbus.h"
#include "platform/vpn/vpnerror.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace morvane {

namespace {

// NetworkManager answers in milliseconds; a daemon that hangs must not hold a completion for
// D-Bus's default of 25 seconds.
constexpr int callTimeoutMilliseconds = 10000;

// NetworkManager's answer to a UUID it does not know (or that the caller may not see).
const QString unknownConnectionError = QStringLiteral("org.freedesktop.NetworkManager.Settings.InvalidConnection");

bool isError(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage;
}

QStringList pathsIn(const QVariant &value)
{
    QStringList paths;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>()))
        paths << path.path();
    return paths;
}

QVariantMap dictionaryIn(const QVariant &value)
{
    return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
}

Error lookupError(const QDBusMessage &reply)
{
    return NetworkManagerDBus::serviceError(VPNErrorCode::ConfigurationNotFound,
                                            QStringLiteral("The VPN configuration could not be read"), reply);
}

} // namespace

NetworkManagerConnectionTracker::NetworkManagerConnectionTracker(QDBusConnection bus, QString uuid, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_uuid(std::move(uuid))
    , m_watcher(NetworkManagerDBus::service, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { ownerChanged(newOwner); });
    m_bus.connect(NetworkManagerDBus::service, NetworkManagerDBus::managerPath, NetworkManagerDBus::propertiesInterface,
                  QStringLiteral("PropertiesChanged"), this, SLOT(managerPropertiesChanged(QDBusMessage)));
    m_bus.connect(NetworkManagerDBus::service, NetworkManagerDBus::settingsPath, NetworkManagerDBus::settingsInterface,
                  QStringLiteral("ConnectionRemoved"), this, SLOT(settingsConnectionRemoved(QDBusMessage)));
    lookUpOwner();
}

bool NetworkManagerConnectionTracker::isManagerPresent() const
{
    return !m_owner.isEmpty();
}

void NetworkManagerConnectionTracker::call(const QString &path, const QString &interface, const QString &method,
                                           const QVariantList &arguments, ReplyHandler onReply)
{
    whenSettled([this, path, interface, method, arguments, onReply = std::move(onReply)] {
        send(path, interface, method, arguments, onReply);
    });
}

void NetworkManagerConnectionTracker::send(const QString &path, const QString &interface, const QString &method,
                                           const QVariantList &arguments, ReplyHandler onReply)
{
    if (m_owner.isEmpty()) {
        return mainQueueAsync([self = QPointer(this), onReply = std::move(onReply)] {
            if (self)
                onReply(QDBusMessage::createError(QDBusError::ServiceUnknown, NetworkManagerDBus::notRunning));
        });
    }
    QDBusMessage message = QDBusMessage::createMethodCall(m_owner, path, interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_generation, onReply = std::move(onReply)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (generation != m_generation)
                    return onReply(QDBusMessage::createError(QDBusError::ServiceUnknown, NetworkManagerDBus::notRunning));
                onReply(finished->reply());
            });
}

// NetworkManager never hands out a path twice while it runs, and says when it removes our
// connection: a path looked up from the instance running now stays ours until either happens.
void NetworkManagerConnectionTracker::findConnection(FoundHandler found)
{
    if (!m_connectionPath.isEmpty()) {
        return mainQueueAsync([self = QPointer(this), generation = m_generation, found = std::move(found)] {
            if (self && generation == self->m_generation && !self->m_connectionPath.isEmpty())
                return found(self->m_connectionPath, std::nullopt);
            if (self)
                self->findConnection(found);
        });
    }
    call(NetworkManagerDBus::settingsPath, NetworkManagerDBus::settingsInterface, QStringLiteral("GetConnectionByUuid"),
         {m_uuid}, [this, found = std::move(found)](const QDBusMessage &reply) {
             if (isError(reply)) {
                 if (reply.errorName() == unknownConnectionError)
                     return found(std::nullopt, std::nullopt);
                 return found(std::nullopt, lookupError(reply));
             }
             m_connectionPath = reply.arguments().value(0).value<QDBusObjectPath>().path();
             found(m_connectionPath, std::nullopt);
         });
}

void NetworkManagerConnectionTracker::findActiveConnection(FoundHandler found)
{
    call(NetworkManagerDBus::managerPath, NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"),
         {NetworkManagerDBus::managerInterface, QStringLiteral("ActiveConnections")},
         [this, found = std::move(found)](const QDBusMessage &reply) {
             if (isError(reply))
                 return found(std::nullopt, lookupError(reply));
             ownActiveConnections(pathsIn(reply.arguments().value(0).value<QDBusVariant>().variant()), found);
         });
}

// Each active connection says which connection it carries and how far it got.
void NetworkManagerConnectionTracker::ownActiveConnections(QStringList activePaths, FoundHandler found)
{
    if (activePaths.isEmpty())
        return found(std::nullopt, std::nullopt);
    const QString activePath = activePaths.takeFirst();
    call(activePath, NetworkManagerDBus::propertiesInterface, QStringLiteral("GetAll"),
         {NetworkManagerDBus::activeConnectionInterface},
         [this, activePath, rest = std::move(activePaths), found = std::move(found)](const QDBusMessage &reply) {
             const QVariantMap properties = dictionaryIn(reply.arguments().value(0));
             const uint state = properties.value(QStringLiteral("State")).toUInt();
             if (!isError(reply) && properties.value(QStringLiteral("Uuid")).toString() == m_uuid
                 && (state == NetworkManagerDBus::ActiveActivating || state == NetworkManagerDBus::ActiveActivated))
                 return found(activePath, std::nullopt);
             ownActiveConnections(rest, found);
         });
}

void NetworkManagerConnectionTracker::checkActiveConnection(const QString &activePath, std::function<void(bool ours)> then)
{
    call(activePath, NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"),
         {NetworkManagerDBus::activeConnectionInterface, QStringLiteral("Uuid")},
         [this, then = std::move(then)](const QDBusMessage &reply) {
             then(!isError(reply) && reply.arguments().value(0).value<QDBusVariant>().variant().toString() == m_uuid);
         });
}

void NetworkManagerConnectionTracker::deactivate(const QString &activePath, std::function<void(bool asked)> done)
{
    checkActiveConnection(activePath, [this, activePath, done = std::move(done)](bool ours) {
        if (!ours)
            return done(false);
        call(NetworkManagerDBus::managerPath, NetworkManagerDBus::managerInterface, QStringLiteral("DeactivateConnection"),
             {QVariant::fromValue(QDBusObjectPath(activePath))},
             [done](const QDBusMessage &reply) { done(!isError(reply)); });
    });
}

void NetworkManagerConnectionTracker::managerPropertiesChanged(const QDBusMessage &signal)
{
    if (signal.arguments().value(0).toString() != NetworkManagerDBus::managerInterface)
        return;
    const QVariantMap changed = dictionaryIn(signal.arguments().value(1));
    const auto startup = changed.constFind(QStringLiteral("Startup"));
    if (startup != changed.constEnd() && !startup->toBool())
        managerReady(m_generation);
    const auto activeConnections = changed.constFind(QStringLiteral("ActiveConnections"));
    if (m_ready && activeConnections != changed.constEnd())
        activeConnectionsChanged(pathsIn(*activeConnections));
}

void NetworkManagerConnectionTracker::settingsConnectionRemoved(const QDBusMessage &signal)
{
    const QString removed = signal.arguments().value(0).value<QDBusObjectPath>().path();
    if (removed.isEmpty() || removed != m_connectionPath)
        return;
    m_connectionPath.clear();
    emit connectionRemoved();
}

void NetworkManagerConnectionTracker::lookUpOwner()
{
    if (!m_bus.interface())
        return ownerChanged(QString());
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.interface()->asyncCall(QStringLiteral("GetNameOwner"), NetworkManagerDBus::service), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QString> owner = *finished;
        // The watcher may have told of a change meanwhile; it came later, so it wins.
        if (!m_ownerKnown)
            ownerChanged(owner.isError() ? QString() : owner.value());
    });
}

void NetworkManagerConnectionTracker::ownerChanged(const QString &owner)
{
    const bool firstAnswer = !m_ownerKnown;
    m_ownerKnown = true;
    if (owner == m_owner && !firstAnswer)
        return;
    const bool wasReady = std::exchange(m_ready, false);
    ++m_generation;
    m_owner = owner;
    m_connectionPath.clear();
    m_activePaths.clear();
    if (wasReady)
        emit managerVanished();
    if (m_owner.isEmpty())
        return settle();
    // NetworkManager takes its name before it has put its objects on the bus: a call made then
    // finds none. It is ready once it says it has started.
    send(NetworkManagerDBus::managerPath, NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"),
         {NetworkManagerDBus::managerInterface, QStringLiteral("Startup")},
         [this, generation = m_generation](const QDBusMessage &reply) {
             if (!isError(reply) && !reply.arguments().value(0).value<QDBusVariant>().variant().toBool())
                 managerReady(generation);
         });
}

void NetworkManagerConnectionTracker::managerReady(quint64 generation)
{
    if (generation != m_generation || m_ready || m_owner.isEmpty())
        return;
    m_ready = true;
    emit managerAppeared();
    // Active connections that were there before are not announced by a change.
    send(NetworkManagerDBus::managerPath, NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"),
         {NetworkManagerDBus::managerInterface, QStringLiteral("ActiveConnections")}, [this](const QDBusMessage &reply) {
             if (!isError(reply))
                 activeConnectionsChanged(pathsIn(reply.arguments().value(0).value<QDBusVariant>().variant()));
         });
    settle();
}

void NetworkManagerConnectionTracker::settle()
{
    for (auto &work : std::exchange(m_waitingToSettle, {}))
        work();
}

void NetworkManagerConnectionTracker::whenSettled(std::function<void()> work)
{
    const bool starting = !m_owner.isEmpty() && !m_ready;
    if (m_ownerKnown && !starting)
        return work();
    m_waitingToSettle.push_back(std::move(work));
}

void NetworkManagerConnectionTracker::activeConnectionsChanged(const QStringList &activePaths)
{
    const QSet<QString> now(activePaths.begin(), activePaths.end());
    for (const QString &activePath : now) {
        if (m_activePaths.contains(activePath))
            continue;
        checkActiveConnection(activePath, [this, activePath, generation = m_generation](bool ours) {
            if (ours && generation == m_generation && m_activePaths.contains(activePath))
                emit activeConnectionAppeared(activePath);
        });
    }
    m_activePaths = now;
}

} // namespace morvane
