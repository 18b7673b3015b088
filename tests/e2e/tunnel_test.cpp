// The application's own connect path (controller, helper, keychain, the NetworkManager backend)
// against a real strongSwan responder, run by tests/e2e/tunnel-lab inside the client's namespaces.

#include "clientloopbackservice.h"

#include "connection/morvanecontroller.h"
#include "connection/vpnhelper.h"
#include "platform/keychain/secretservice/libsecretstore.h"
#include "platform/keychain/secretstore.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/networkmanagerdbus.h"
#include "platform/vpn/networkmanagerprofile.h"
#include "platform/vpn/networkmanagervpnbackend.h"
#include "platform/vpn/tunnelfailure.h"
#include "platform/vpn/vpnmanager.h"
#include "platform/vpn/vpnstatus.h"
#include "service/preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace morvane;
using namespace morvane::test;

namespace {

using namespace std::chrono_literals;

constexpr qint64 configId = 7;

QString labValue(const char *name)
{
    return qEnvironmentVariable(name);
}

// The packets that went in and out of the client's tunnel devices so far.
struct TunnelCounters {
    qint64 received = 0;
    qint64 sent = 0;

    static TunnelCounters now()
    {
        TunnelCounters counters;
        for (const QString &device : QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!device.startsWith(QStringLiteral("ipsec")))
                continue;
            const QString statistics = QStringLiteral("/sys/class/net/%1/statistics/").arg(device);
            counters.received += readNumber(statistics + QStringLiteral("rx_packets"));
            counters.sent += readNumber(statistics + QStringLiteral("tx_packets"));
        }
        return counters;
    }

    static qint64 readNumber(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
};

// Pings `address` `count` times from this (the client's) network; true when every echo came back.
bool pingAnswers(const QString &address, int count)
{
    QProcess ping;
    ping.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"),
                                        QString::number(count), QStringLiteral("-W"), QStringLiteral("2"), address});
    QSignalSpy finished(&ping, &QProcess::finished);
    if (!finished.wait(count * 3000 + 5000))
        return false;
    return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}

class TunnelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.isEmpty()) << "run through tests/e2e/tunnel-lab";
        m_previousStore = installSecretStore(std::make_unique<LibsecretStore>());
        VPNManager::shared().installBackend(std::make_unique<NetworkManagerVPNBackend>());
        setDiagnosticsSink([this](const QString &line) { printed << line; });
        QObject::connect(&VPNManager::shared().connection(), &VPNConnection::statusDidChange, &m_context,
                         [this](VPNConnection *connection) {
                             statuses.push_back(connection->status());
                             errors.push_back(connection->lastDisconnectError());
                         });
        Preferences::setConfigId(configId);
        Preferences::setServer(server);
        answerWithPassword(labValue("MORVANE_E2E_EAP_PASSWORD"));

        controller.initialize();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connected() == VPNStatus::Disconnected; }, 10000))
            << printedText();
    }

    void TearDown() override
    {
        setDiagnosticsSink({});
        if (m_previousStore)
            installSecretStore(std::move(m_previousStore));
    }

    void answerWithPassword(const QString &password)
    {
        const QString reply = QStringLiteral(R"({"radius_login": "%1", "radius_password": "%2", "server_domain": "%3"})")
                                  .arg(labValue("MORVANE_E2E_EAP_USER"), password, server);
        service.setReply("/api/config/ipsec/" + QByteArray::number(configId), ScriptedReply::json(reply.toUtf8()));
    }

    bool waitForStatus(qint64 status, std::chrono::milliseconds timeout)
    {
        return QTest::qWaitFor([&] { return controller.connected() == status; }, int(timeout.count()));
    }

    void connectThroughTheTunnel()
    {
        controller.doConnect();
        ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 30s)) << printedText();
    }

    // The statuses from the start of the tunnel on (saving the first profile comes before).
    std::vector<qint64> statusesSinceConnecting() const
    {
        return {std::find(statuses.begin(), statuses.end(), VPNStatus::Connecting), statuses.end()};
    }

    std::string printedText() const { return printed.join(QLatin1Char('\n')).toStdString(); }

    // What NetworkManager says about the connection of ours: its object path, or the error.
    static QDBusMessage connectionLookup()
    {
        QDBusMessage request = QDBusMessage::createMethodCall(
            NetworkManagerDBus::service, NetworkManagerDBus::settingsPath, NetworkManagerDBus::settingsInterface,
            QStringLiteral("GetConnectionByUuid"));
        request << NetworkManagerProfile::connectionUuid(NetworkManagerVPNBackend::currentUserName());
        return QDBusConnection::systemBus().call(request);
    }

    // Every file NetworkManager keeps connections in, read as text.
    static QString storedConnections()
    {
        QString text;
        QDir folder(QStringLiteral("/etc/NetworkManager/system-connections"));
        for (const QString &name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    const QString server = labValue("MORVANE_E2E_SERVER");
    const QString inner = labValue("MORVANE_E2E_INNER_ADDRESS");
    ClientLoopbackService service;
    MorvaneController controller;
    QStringList printed;
    std::vector<qint64> statuses;
    std::vector<std::optional<Error>> errors; // the connection's error at each status

private:
    std::unique_ptr<SecretStore> m_previousStore;
    QObject m_context;
};

TEST_F(TunnelTest, ConnectCarriesTrafficThroughTheTunnelStopEndsItAndRemoveDeletesTheConnection)
{
    connectThroughTheTunnel();
    EXPECT_EQ(statusesSinceConnecting(), (std::vector<qint64>{VPNStatus::Connecting, VPNStatus::Connected}));

    const TunnelCounters before = TunnelCounters::now();
    EXPECT_TRUE(pingAnswers(inner, 3)) << "the responder's inner address answers only through the tunnel";
    const TunnelCounters after = TunnelCounters::now();
    EXPECT_GE(after.sent - before.sent, 3);
    EXPECT_GE(after.received - before.received, 3);

    const QString stored = storedConnections();
    EXPECT_TRUE(stored.contains(QStringLiteral("password-flags=1"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(labValue("MORVANE_E2E_EAP_PASSWORD"))) << "the password stays in the keychain";

    controller.doConnect();
    ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 15s)) << printedText();
    EXPECT_EQ(VPNManager::shared().connection().lastDisconnectError(), std::nullopt);
    EXPECT_FALSE(pingAnswers(inner, 1));

    std::optional<std::optional<Error>> removed;
    VPNHelper::shared().removeVPNProfile([&](std::optional<Error> error) { removed = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.has_value(); }, 10000));
    EXPECT_EQ(*removed, std::nullopt);
    EXPECT_EQ(VPNManager::shared().connection().status(), VPNStatus::Invalid);
    EXPECT_EQ(connectionLookup().type(), QDBusMessage::ErrorMessage) << "the connection is gone from NetworkManager";
}

TEST_F(TunnelTest, AWrongPasswordEndsDisconnectedWithTheError)
{
    answerWithPassword(QStringLiteral("not-the-password"));

    controller.doConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusesSinceConnecting().size() >= 2; }, 30000)) << printedText();
    EXPECT_EQ(statusesSinceConnecting(), (std::vector<qint64>{VPNStatus::Connecting, VPNStatus::Disconnected}));
    const Error expected = tunnelFailureError(TunnelFailure::ConnectionRefused);
    EXPECT_EQ(VPNManager::shared().connection().lastDisconnectError(), expected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.contains(QStringLiteral("VPN connection failed: ") + expected.description); }, 5000))
        << printedText();
}

} // namespace

// The plugin keeps calling a tunnel to a dead server activated; the application watches the
// traffic and does not.
TEST_F(TunnelTest, ATunnelWhoseResponderDiesLeavesConnectedAndEndsSayingWhy)
{
    connectThroughTheTunnel();
    ASSERT_TRUE(pingAnswers(inner, 1));

    QFile pidFile(labValue("MORVANE_E2E_RESPONDER_PID"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t responder = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(responder, 0);
    // Traffic the dead server can no longer answer.
    QProcess traffic;
    traffic.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-i"),
                                           QStringLiteral("0.5"), inner});
    ASSERT_TRUE(traffic.waitForStarted(5000));
    const size_t seenBefore = statuses.size();
    QElapsedTimer sinceDeath;
    ASSERT_EQ(::kill(responder, SIGKILL), 0);
    sinceDeath.start();

    ASSERT_TRUE(waitForStatus(VPNStatus::Reasserting, 25s)) << printedText();
    const qint64 reassertingAfter = sinceDeath.elapsed();
    const auto disconnected = [&] {
        return std::find(statuses.begin() + qsizetype(seenBefore), statuses.end(), VPNStatus::Disconnected);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected() != statuses.end(); }, 40000)) << printedText();
    std::cout << "dead responder: reasserting after " << reassertingAfter << " ms, disconnected after "
              << sinceDeath.elapsed() << " ms" << std::endl;
    traffic.kill();
    traffic.waitForFinished(5000);
    EXPECT_LT(sinceDeath.elapsed(), 40000);
    EXPECT_EQ(errors[size_t(disconnected() - statuses.begin())], tunnelFailureError(TunnelFailure::PeerStoppedAnswering));
}
