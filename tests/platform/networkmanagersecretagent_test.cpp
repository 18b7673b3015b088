#include "heldlookups.h"
#include "keychainenvironment.h"
#include "qtprinters.h"

#include "platform/keychain/keychainstatus.h"
#include "platform/vpn/networkmanagerprofile.h"
#include "platform/vpn/networkmanagersecretagent.h"
#include "platform/vpn/networkmanagersecretsrequest.h"
#include "platform/vpn/vpnprotocolikev2.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString userName = QStringLiteral("alice");
const QString uuid = NetworkManagerProfile::connectionUuid(userName);
const QString password = QString::fromUtf8("p\xc3\xa4ss w\xc3\xb6rd");
const QString service = QStringLiteral(MORVANE_BUNDLE_ID);

const QString noSecrets = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.NoSecrets");
const QString agentCanceled = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.AgentCanceled");
const QString permissionDenied = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.PermissionDenied");

// The connection NetworkManager sends along with its request, as the application saved it, for a
// password reference `reference`.
ConnectionSettings connectionFor(std::optional<QByteArray> reference)
{
    auto ikev2 = std::make_shared<VPNProtocolIKEv2>();
    ikev2->useExtendedAuthentication = true;
    ikev2->passwordReference = std::move(reference);
    return *NetworkManagerProfile::settingsFor(VPNProfile{ikev2, {}, false, QStringLiteral("Morvane"), true}, uuid, userName);
}

// The same connection after someone set a key of the plugin's data outside the application.
ConnectionSettings withPluginData(ConnectionSettings connection, const QString &key, const std::optional<QString> &value)
{
    StringDictionary data = NetworkManagerProfile::stringDictionary(connection[QStringLiteral("vpn")][QStringLiteral("data")]);
    if (value)
        data.insert(key, *value);
    else
        data.remove(key);
    connection[QStringLiteral("vpn")][QStringLiteral("data")] = QVariant::fromValue(data);
    return connection;
}

struct RequestCase {
    const char *name;
    std::function<ConnectionSettings(ConnectionSettings)> edit;
    QString settingName = QStringLiteral("vpn");
    uint flags = 0;
    // Refused, and whether the application's own connection is the one that fails; else answered.
    std::optional<bool> refusedForOurConnection;
    bool mayPrompt = false;
};

ConnectionSettings unchanged(ConnectionSettings connection)
{
    return connection;
}

TEST(NetworkManagerSecretsRequest, OnlyTheApplicationsConnectionThatLeavesThePasswordToTheAgentIsAnswered)
{
    const uint allow = NetworkManagerSecretsRequest::allowInteraction;
    const uint requestNew = NetworkManagerSecretsRequest::requestNew;
    const RequestCase cases[] = {
        {"as saved, no interaction", unchanged, QStringLiteral("vpn"), 0, std::nullopt, false},
        {"as saved, interaction allowed", unchanged, QStringLiteral("vpn"), allow, std::nullopt, true},
        {"asked for by a person", unchanged, QStringLiteral("vpn"), allow | 0x4, std::nullopt, true},
        {"another connection",
         [](ConnectionSettings c) {
             c[QStringLiteral("connection")][QStringLiteral("uuid")] = NetworkManagerProfile::connectionUuid(QStringLiteral("bob"));
             return c;
         },
         QStringLiteral("vpn"), allow, false},
        {"another setting", unchanged, QStringLiteral("802-1x"), allow, true},
        {"another VPN plugin",
         [](ConnectionSettings c) {
             c[QStringLiteral("vpn")][QStringLiteral("service-type")] = QStringLiteral("org.freedesktop.NetworkManager.openvpn");
             return c;
         },
         QStringLiteral("vpn"), allow, true},
        {"password kept by NetworkManager",
         [](ConnectionSettings c) { return withPluginData(c, QStringLiteral("password-flags"), QStringLiteral("0")); },
         QStringLiteral("vpn"), allow, true},
        {"password asked for each time",
         [](ConnectionSettings c) { return withPluginData(c, QStringLiteral("password-flags"), QStringLiteral("2")); },
         QStringLiteral("vpn"), allow, true},
        {"no password flags",
         [](ConnectionSettings c) { return withPluginData(c, QStringLiteral("password-flags"), std::nullopt); },
         QStringLiteral("vpn"), allow, true},
        {"a new password wanted", unchanged, QStringLiteral("vpn"), allow | requestNew, true},
        {"no password reference", [](ConnectionSettings) { return connectionFor(std::nullopt); }, QStringLiteral("vpn"),
         allow, true},
    };
    for (const RequestCase &row : cases) {
        SCOPED_TRACE(row.name);
        const auto judged = NetworkManagerSecretsRequest::from(row.edit(connectionFor(QByteArray("item-7"))),
                                                               row.settingName, row.flags, uuid);
        if (row.refusedForOurConnection) {
            const auto *refused = std::get_if<SecretsRefusal>(&judged);
            ASSERT_NE(refused, nullptr);
            EXPECT_EQ(refused->errorName, noSecrets);
            EXPECT_EQ(refused->concernsOurConnection, *row.refusedForOurConnection);
            EXPECT_FALSE(refused->error.description.isEmpty());
            continue;
        }
        const auto *request = std::get_if<NetworkManagerSecretsRequest>(&judged);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->passwordReference, QByteArray("item-7"));
        EXPECT_EQ(request->mayPrompt, row.mayPrompt);
    }
}

// Answers what the agent asks of NetworkManager's agent manager.
class AgentManagerStandIn : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        return connection.send(message.createReply());
    }
    QString introspect(const QString &) const override { return {}; }
};

// A bus of its own on which one connection stands in for NetworkManager and the agent sits on
// another, with the keychain item the application saved.
class SecretAgentOnABus : public testing::Test {
protected:
    void SetUp() override
    {
        NetworkManagerDBus::registerTypes();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 10000)) << "dbus-daemon did not start";
        const QString address = QString::fromUtf8(m_daemon.readLine().trimmed());
        manager = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("manager")));
        other = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("other")));
        const QDBusConnection agentBus = QDBusConnection::connectToBus(address, QStringLiteral("agent"));
        ASSERT_TRUE(manager->isConnected() && other->isConnected() && agentBus.isConnected());
        ASSERT_TRUE(manager->registerVirtualObject(NetworkManagerDBus::agentManagerPath, &m_agentManager));
        ASSERT_TRUE(manager->registerService(NetworkManagerDBus::service));
        m_agentAddress = agentBus.baseService();

        agent = std::make_unique<NetworkManagerSecretAgent>(agentBus, uuid);
        QSignalSpy registered(agent.get(), &NetworkManagerSecretAgent::registrationFinished);
        agent->start();
        ASSERT_TRUE(registered.wait(5000));
        ASSERT_TRUE(agent->isRegistered());

        ASSERT_EQ(memorySecretStore().add(service, QStringLiteral("vpnPassword"), password.toUtf8(), &reference),
                  keychainSuccess);
    }

    void TearDown() override
    {
        // The agent says goodbye to the stand-in as it goes: nothing may answer it while the buses
        // close.
        if (manager)
            manager->unregisterObject(NetworkManagerDBus::agentManagerPath);
        agent.reset();
        manager.reset();
        other.reset();
        for (const QString &name : {QStringLiteral("manager"), QStringLiteral("other"), QStringLiteral("agent")})
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    QDBusPendingCall getSecrets(const ConnectionSettings &connection, uint flags, const QDBusConnection &caller) const
    {
        QDBusMessage request = QDBusMessage::createMethodCall(m_agentAddress, NetworkManagerDBus::secretAgentPath,
                                                              NetworkManagerDBus::secretAgentInterface,
                                                              QStringLiteral("GetSecrets"));
        request << QVariant::fromValue(connection) << QVariant::fromValue(QDBusObjectPath(connectionPath))
                << QStringLiteral("vpn") << QStringList() << flags;
        return caller.asyncCall(request);
    }

    QDBusPendingCall getSecrets(const ConnectionSettings &connection, uint flags) const
    {
        return getSecrets(connection, flags, *manager);
    }

    QDBusPendingCall cancelGetSecrets(const QDBusConnection &caller) const
    {
        QDBusMessage request = QDBusMessage::createMethodCall(m_agentAddress, NetworkManagerDBus::secretAgentPath,
                                                              NetworkManagerDBus::secretAgentInterface,
                                                              QStringLiteral("CancelGetSecrets"));
        request << QVariant::fromValue(QDBusObjectPath(connectionPath)) << QStringLiteral("vpn");
        return caller.asyncCall(request);
    }

    // The reply once it came, within a bound.
    static QDBusMessage replyTo(QDBusPendingCall call)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 5000)) << "no answer came";
        return call.reply();
    }

    static QString passwordIn(const QDBusMessage &reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return {};
        const auto secrets = qdbus_cast<ConnectionSettings>(reply.arguments().first().value<QDBusArgument>());
        if (secrets.keys() != QStringList{QStringLiteral("vpn")})
            return {};
        return NetworkManagerProfile::stringDictionary(secrets[QStringLiteral("vpn")][QStringLiteral("secrets")])
            .value(QStringLiteral("password"));
    }

    const QString connectionPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings/3");
    std::unique_ptr<QDBusConnection> manager;
    std::unique_ptr<QDBusConnection> other;
    std::unique_ptr<NetworkManagerSecretAgent> agent;
    QByteArray reference;

private:
    QProcess m_daemon;
    AgentManagerStandIn m_agentManager;
    QString m_agentAddress;
};

TEST_F(SecretAgentOnABus, ThePasswordGoesOnlyToTheConnectionThatNamesTheItemAndOnlyAsTheFlagsAllow)
{
    const uint allow = NetworkManagerSecretsRequest::allowInteraction;
    enum class Names { TheVPNPassword, TheAccountPassword, Nothing };
    struct Case {
        const char *name;
        Names names;
        QString passwordFlags;
        uint flags;
        bool locked;
        bool answered;
        int prompts;
        bool keychainAsked;
    };
    const Case cases[] = {
        {"the saved item", Names::TheVPNPassword, QStringLiteral("1"), 0, false, true, 0, true},
        {"another item of ours", Names::TheAccountPassword, QStringLiteral("1"), allow, false, false, 0, true},
        {"a reference to nothing", Names::Nothing, QStringLiteral("1"), allow, false, false, 0, true},
        {"locked, no interaction", Names::TheVPNPassword, QStringLiteral("1"), 0, true, false, 0, true},
        {"locked, interaction allowed", Names::TheVPNPassword, QStringLiteral("1"), allow, true, true, 1, true},
        {"password kept by NetworkManager", Names::TheVPNPassword, QStringLiteral("0"), allow, false, false, 0, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        MemorySecretStore &store = memorySecretStore();
        store.reset();
        QByteArray vpnPassword;
        QByteArray accountPassword;
        ASSERT_EQ(store.add(service, QStringLiteral("vpnPassword"), password.toUtf8(), &vpnPassword), keychainSuccess);
        ASSERT_EQ(store.add(service, QStringLiteral("password"), "the account's password", &accountPassword),
                  keychainSuccess);
        const QByteArray named = row.names == Names::TheVPNPassword      ? vpnPassword
                               : row.names == Names::TheAccountPassword ? accountPassword
                                                                        : QByteArray("memory-item-999");
        if (row.locked)
            store.lock();
        const int requestsBefore = store.requestCount();
        QSignalSpy refused(agent.get(), &NetworkManagerSecretAgent::secretsRefused);

        const QDBusMessage reply = replyTo(
            getSecrets(withPluginData(connectionFor(named), QStringLiteral("password-flags"), row.passwordFlags), row.flags));
        if (row.answered) {
            EXPECT_EQ(passwordIn(reply), password) << reply.errorMessage().toStdString();
            EXPECT_EQ(refused.count(), 0);
        } else {
            EXPECT_EQ(reply.errorName(), noSecrets);
            EXPECT_EQ(passwordIn(reply), QString());
            EXPECT_EQ(refused.count(), 1) << "the application's connect says why it failed";
        }
        EXPECT_EQ(store.unlockPrompts(), row.prompts);
        EXPECT_EQ(store.requestCount() > requestsBefore, row.keychainAsked);
    }
}

TEST_F(SecretAgentOnABus, OnlyNetworkManagerIsAnswered)
{
    const QDBusPendingCall asked = getSecrets(connectionFor(reference), NetworkManagerSecretsRequest::allowInteraction, *other);
    const QDBusMessage refused = replyTo(asked);
    EXPECT_EQ(refused.errorName(), permissionDenied);
    EXPECT_EQ(passwordIn(refused), QString());
    EXPECT_EQ(memorySecretStore().requestCount(), 1) << "only the test's own write reached the keychain";
    EXPECT_EQ(replyTo(cancelGetSecrets(*other)).errorName(), permissionDenied);
}

TEST_F(SecretAgentOnABus, AReadThatWaitsOnTheKeychainHoldsNothingUpAndIsCancelledAtOnce)
{
    auto held = std::make_unique<test::HeldLookups>();
    test::HeldLookups &store = *held;
    ASSERT_EQ(store.add(service, QStringLiteral("vpnPassword"), password.toUtf8(), &reference), keychainSuccess);
    std::unique_ptr<SecretStore> previous = installSecretStore(std::move(held));

    const QDBusPendingCall asked = getSecrets(connectionFor(reference), NetworkManagerSecretsRequest::allowInteraction);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.waiting(); }, 5000));
    // The agent's thread goes on answering while the keychain read waits.
    const QDBusMessage cancelled = replyTo(cancelGetSecrets(*manager));
    EXPECT_EQ(cancelled.type(), QDBusMessage::ReplyMessage) << cancelled.errorMessage().toStdString();
    EXPECT_EQ(replyTo(asked).errorName(), agentCanceled);

    store.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.done(); }, 5000));
    // The next request is answered as usual once the read that went nowhere is over.
    EXPECT_EQ(passwordIn(replyTo(getSecrets(connectionFor(reference), NetworkManagerSecretsRequest::allowInteraction))),
              password);
    installSecretStore(std::move(previous));
}

} // namespace
