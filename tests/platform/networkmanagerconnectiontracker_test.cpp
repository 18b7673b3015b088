#include "platform/vpn/networkmanagerconnectiontracker.h"
#include "platform/vpn/networkmanagerdbus.h"
#include "platform/vpn/vpnerror.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace morvane;

namespace {

const QString ourUuid = QStringLiteral("b16a8984-ccdf-5f72-9479-2eff968ec8b5");
const QString wiredUuid = QStringLiteral("d4585797-0cd8-43fb-946b-6cef505cbf4a");

// What a NetworkManager hands out: its connections and active connections by UUID, and whether it
// has started. It records the deactivations it is asked for.
class NetworkManagerStandIn : public QDBusVirtualObject {
public:
    QMap<QString, QString> connections; // UUID to settings path
    QMap<QString, QString> active;      // active connection path to the UUID it carries
    bool started = true;
    QStringList deactivated;

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        const QString method = message.member();
        if (method == QStringLiteral("GetConnectionByUuid")) {
            const QString path = connections.value(message.arguments().value(0).toString());
            if (path.isEmpty())
                return bus.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.NetworkManager.Settings.InvalidConnection"), QStringLiteral("none")));
            return bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        }
        if (method == QStringLiteral("Get"))
            return bus.send(message.createReply(QVariant::fromValue(QDBusVariant(property(message)))));
        if (method == QStringLiteral("DeactivateConnection")) {
            deactivated << message.arguments().value(0).value<QDBusObjectPath>().path();
            return bus.send(message.createReply());
        }
        return false;
    }

    QString introspect(const QString &) const override { return {}; }

    QVariant activeConnections() const
    {
        QList<QDBusObjectPath> paths;
        for (const QString &path : active.keys())
            paths << QDBusObjectPath(path);
        return QVariant::fromValue(paths);
    }

private:
    QVariant property(const QDBusMessage &message) const
    {
        const QString name = message.arguments().value(1).toString();
        if (message.path() != NetworkManagerDBus::managerPath)
            return active.value(message.path());
        if (name == QStringLiteral("Startup"))
            return !started;
        return activeConnections();
    }
};

// A bus of its own, on which NetworkManager stand-ins come and go under NetworkManager's name.
class ConnectionTrackerOnABus : public testing::Test {
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 10000)) << "dbus-daemon did not start";
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        const QDBusConnection trackerBus = QDBusConnection::connectToBus(m_address, QStringLiteral("tracker"));
        ASSERT_TRUE(trackerBus.isConnected());
        tracker = std::make_unique<NetworkManagerConnectionTracker>(trackerBus, ourUuid);
    }

    void TearDown() override
    {
        tracker.reset();
        for (int instance = 0; instance < m_instances; ++instance)
            QDBusConnection::disconnectFromBus(QStringLiteral("manager-%1").arg(instance));
        QDBusConnection::disconnectFromBus(QStringLiteral("tracker"));
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    // A NetworkManager that takes the name on a connection of its own; its objects are there
    // once `exported`.
    QDBusConnection startManager(NetworkManagerStandIn &standIn, bool exported = true)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("manager-%1").arg(m_instances++));
        if (exported)
            bus.registerVirtualObject(QStringLiteral("/org/freedesktop"), &standIn, QDBusConnection::SubPath);
        bus.registerService(NetworkManagerDBus::service);
        return bus;
    }

    static void announce(const QDBusConnection &bus, const QVariantMap &changed)
    {
        QDBusMessage signal = QDBusMessage::createSignal(NetworkManagerDBus::managerPath,
                                                         NetworkManagerDBus::propertiesInterface,
                                                         QStringLiteral("PropertiesChanged"));
        signal << NetworkManagerDBus::managerInterface << changed << QStringList();
        bus.send(signal);
    }

    // The connection the tracker finds: its path, or the error's text.
    std::optional<QString> foundConnection()
    {
        std::optional<QString> found;
        tracker->findConnection([&](std::optional<QString> path, std::optional<Error> error) {
            found = path ? *path : error ? error->description : QStringLiteral("(none)");
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }, 5000));
        return found;
    }

    std::unique_ptr<NetworkManagerConnectionTracker> tracker;
    // NetworkManager before a restart, and after it.
    NetworkManagerStandIn before;
    NetworkManagerStandIn after;

private:
    QProcess m_daemon;
    QString m_address;
    int m_instances = 0;
};

// NetworkManager takes its name before its objects are on the bus; a lookup made in that instant
// would find nothing and be taken for a deleted connection.
TEST_F(ConnectionTrackerOnABus, NothingIsAskedUntilNetworkManagerHasStarted)
{
    QSignalSpy appeared(tracker.get(), &NetworkManagerConnectionTracker::managerAppeared);
    before.connections.insert(ourUuid, QStringLiteral("/org/freedesktop/NetworkManager/Settings/7"));
    before.started = false;
    QDBusConnection bus = startManager(before, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->isManagerPresent(); }, 5000));

    std::optional<QString> found;
    tracker->findConnection([&](std::optional<QString> path, std::optional<Error>) { found = path.value_or(QString()); });
    bus.registerVirtualObject(QStringLiteral("/org/freedesktop"), &before, QDBusConnection::SubPath);
    // Everything the tracker sent so far has had its answer once this one has.
    QDBusMessage ping = QDBusMessage::createMethodCall(bus.baseService(), NetworkManagerDBus::managerPath,
                                                       NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"));
    ping << NetworkManagerDBus::managerInterface << QStringLiteral("Startup");
    const QDBusPendingCall answered = QDBusConnection(QStringLiteral("tracker")).asyncCall(ping);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.isFinished(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(found.has_value()) << "asked before NetworkManager had started";
    EXPECT_EQ(appeared.count(), 0);

    before.started = true;
    announce(bus, {{QStringLiteral("Startup"), false}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }, 5000));
    EXPECT_EQ(*found, QStringLiteral("/org/freedesktop/NetworkManager/Settings/7"));
    EXPECT_EQ(appeared.count(), 1);
}

// After a restart the numbers mean other connections: what the application knew of the old
// NetworkManager is nothing to the new one, and only an active connection of ours is deactivated.
TEST_F(ConnectionTrackerOnABus, ARestartForgetsEveryPathAndOnlyOurActiveConnectionIsDeactivated)
{
    QSignalSpy appeared(tracker.get(), &NetworkManagerConnectionTracker::managerAppeared);
    QSignalSpy vanished(tracker.get(), &NetworkManagerConnectionTracker::managerVanished);
    QSignalSpy announced(tracker.get(), &NetworkManagerConnectionTracker::activeConnectionAppeared);
    const QString first = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/1");
    const QString second = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/2");

    before.connections.insert(ourUuid, QStringLiteral("/org/freedesktop/NetworkManager/Settings/1"));
    before.active.insert(first, wiredUuid);
    before.active.insert(second, ourUuid);
    QDBusConnection beforeBus = startManager(before);
    ASSERT_TRUE(appeared.wait(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.count() == 1; }, 5000));
    EXPECT_EQ(announced.takeFirst().value(0).toString(), second) << "ours, and not the wired one";
    EXPECT_EQ(foundConnection(), QStringLiteral("/org/freedesktop/NetworkManager/Settings/1"));

    beforeBus.unregisterService(NetworkManagerDBus::service);
    ASSERT_TRUE(vanished.wait(5000));
    EXPECT_FALSE(tracker->isManagerPresent());
    EXPECT_EQ(foundConnection(), NetworkManagerDBus::notRunning);

    after.connections.insert(ourUuid, QStringLiteral("/org/freedesktop/NetworkManager/Settings/2"));
    after.active.insert(second, wiredUuid);
    startManager(after);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appeared.count() == 2; }, 5000));
    EXPECT_EQ(foundConnection(), QStringLiteral("/org/freedesktop/NetworkManager/Settings/2"));

    std::optional<bool> asked;
    tracker->deactivate(second, [&](bool done) { asked = done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.has_value(); }, 5000));
    EXPECT_FALSE(*asked);
    EXPECT_EQ(after.deactivated, QStringList()) << "the wired connection now has that number";
    EXPECT_EQ(before.deactivated, QStringList());
    EXPECT_EQ(announced.count(), 0);
}

} // namespace
