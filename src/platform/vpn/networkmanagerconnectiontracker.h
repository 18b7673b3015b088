#pragma once

#include "platform/error/error.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace morvane {

// Keeps track of the application's one NetworkManager connection, known by its UUID, and of the
// active connections that carry it, whoever started them.
//
// NetworkManager numbers its objects afresh each time it starts: a path is a name only for the
// instance that handed it out, and the same path may be someone else's connection after a
// restart. So every call goes to the unique bus name of the instance running now, a reply that
// comes back after that instance went is an error, and nothing here is kept across a restart.
// Whoever holds a path from before managerVanished must drop it.
class NetworkManagerConnectionTracker final : public QObject {
    Q_OBJECT

public:
    using ReplyHandler = std::function<void(const QDBusMessage &reply)>;
    // A path, or nothing (no error) when there is no such object of ours; or an error.
    using FoundHandler = std::function<void(std::optional<QString> path, std::optional<Error> error)>;

    NetworkManagerConnectionTracker(QDBusConnection bus, QString uuid, QObject *parent = nullptr);

    // Whether NetworkManager is on the bus, as far as is known yet (it may still be starting).
    bool isManagerPresent() const;

    // Calls `method` of the object `path` of the NetworkManager running now, once it has started;
    // `onReply` gets the reply or the error (the bus's ServiceUnknown while none runs, or after it went).
    void call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
              ReplyHandler onReply);
    // The path of the connection with our UUID.
    void findConnection(FoundHandler found);
    // The path of an active connection of ours that is activating or activated.
    void findActiveConnection(FoundHandler found);
    // Asks NetworkManager to deactivate `activePath`, once it is known to carry our connection;
    // `done` gets whether it was asked (not when it is not active any more, or not ours).
    void deactivate(const QString &activePath, std::function<void(bool asked)> done);

signals:
    // NetworkManager is there and has started: when the program starts, or back after it went.
    void managerAppeared();
    // NetworkManager left the bus: every path it handed out means nothing any more.
    void managerVanished();
    // An active connection of ours appeared, started by the application or by anyone else.
    void activeConnectionAppeared(const QString &activePath);
    // The connection of ours was deleted from NetworkManager's settings.
    void connectionRemoved();

private slots:
    void managerPropertiesChanged(const QDBusMessage &signal);
    void settingsConnectionRemoved(const QDBusMessage &signal);

private:
    // call() without waiting for NetworkManager to have started.
    void send(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
              ReplyHandler onReply);
    void lookUpOwner();
    void ownerChanged(const QString &owner);
    void managerReady(quint64 generation);
    // Runs the calls that waited to know whether NetworkManager is there and has started.
    void settle();
    void whenSettled(std::function<void()> work);
    // Looks at NetworkManager's active connections and announces the new ones of ours.
    void activeConnectionsChanged(const QStringList &activePaths);
    void ownActiveConnections(QStringList activePaths, FoundHandler found);
    // Runs `then` with whether `activePath` is an active connection of ours right now.
    void checkActiveConnection(const QString &activePath, std::function<void(bool ours)> then);

    QDBusConnection m_bus;
    QString m_uuid;
    QDBusServiceWatcher m_watcher;

    bool m_ownerKnown = false;
    std::vector<std::function<void()>> m_waitingToSettle;
    QString m_owner; // unique bus name of the NetworkManager running now; empty while none runs
    bool m_ready = false; // that NetworkManager has started
    quint64 m_generation = 0; // counts the NetworkManagers seen, so replies from a gone one are known

    QString m_connectionPath; // our connection's path, as last looked up from this NetworkManager
    QSet<QString> m_activePaths; // NetworkManager's active connections, as last seen
};

} // namespace morvane
