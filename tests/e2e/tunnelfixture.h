#pragma once

// The lab's client side as the tests see it: the application's controller, keychain and system
// VPN service, the loopback service that hands out the lab's credentials, and what the lab tells
// about itself. Run by tests/e2e/tunnel-lab inside the client's namespaces.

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

namespace morvane::test {

using namespace std::chrono_literals;

inline constexpr qint64 configId = 7;

inline QString labValue(const char *name)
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
inline bool pingAnswers(const QString &address, int count)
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
        VPNManager::shared().installBackend(backend());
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

    // The system VPN service the test connects through.
    virtual std::unique_ptr<VPNBackend> backend() { return std::make_unique<NetworkManagerVPNBackend>(); }

    void TearDown() override
    {
        setDiagnosticsSink({});
        if (m_previousStore)
            installSecretStore(std::move(m_previousStore));
    }

    void answerWithPassword(const QString &password)
    {
        service.setReply("/api/config/ipsec/" + QByteArray::number(configId), configurationReply(password, server));
    }

    // The service's IPSec configuration: the lab's user with `password`, for `serverName`.
    static ScriptedReply configurationReply(const QString &password, const QString &serverName)
    {
        const QString reply = QStringLiteral(R"({"radius_login": "%1", "radius_password": "%2", "server_domain": "%3"})")
                                  .arg(labValue("MORVANE_E2E_EAP_USER"), password, serverName);
        return ScriptedReply::json(reply.toUtf8());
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

} // namespace morvane::test
