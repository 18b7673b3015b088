#include "keychainenvironment.h"
#include "clientloopbackservice.h"
#include "vpnenvironment.h"

#include "connection/vpnhelper.h"
#include "platform/keychain/keychainitems.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnerror.h"
#include "platform/vpn/vpnstatus.h"
#include "service/client.h"
#include "service/preferences.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;
using KeychainOperation = MemorySecretStore::Operation;
using VPNOperation = SimulatedVPNBackend::Operation;

namespace {

const QString bundleIdentifier = QStringLiteral(MORVANE_BUNDLE_ID);
// Not ASCII, so a password taken as Latin-1 or from the wrong place would show.
const QString radiusPassword = QString::fromUtf8("p\xc3\xa4ss w\xc3\xb6rd 55");

QByteArray configurationReply(const QString &server)
{
    return QStringLiteral(R"({"radius_login": "radius-user", "radius_password": "%1", "server_domain": "%2",)"
                          R"( "protocols": ["ikev2"]})")
        .arg(radiusPassword, server)
        .toUtf8();
}

// The reference of the password's keychain item, as the keychain itself gives it.
std::optional<QByteArray> passwordItemReference()
{
    KeychainResult result;
    const KeychainQuery query{
        .service = bundleIdentifier, .account = QStringLiteral("vpnPassword"), .returnPersistentReference = true};
    if (keychainCopyMatching(query, &result) != keychainSuccess)
        return std::nullopt;
    return result.persistentReference;
}

std::shared_ptr<VPNProtocolIKEv2> savedIKEv2(const VPNProfile &profile)
{
    return std::dynamic_pointer_cast<VPNProtocolIKEv2>(profile.protocolConfiguration);
}

class VPNSetupTest : public testing::Test {
protected:
    void SetUp() override
    {
        setDiagnosticsSink([this](const QString &line) { printed << line; });
    }

    void answerConfiguration(qint64 configId, const QByteArray &body)
    {
        service.setReply("/api/config/ipsec/" + QByteArray::number(configId), ScriptedReply::json(body));
    }

    // A profile from an earlier connect in which every field differs from what a connect writes.
    void saveEarlierProfile()
    {
        VPNManager &manager = VPNHelper::shared().manager();
        manager.setProtocolConfiguration(sampleIKEv2Protocol());
        manager.setOnDemandRules({OnDemandRuleConnect{OnDemandInterfaceType::WiFi},
                                  OnDemandRuleConnect{OnDemandInterfaceType::Ethernet}});
        manager.setOnDemandEnabled(true);
        manager.setLocalizedDescription(QStringLiteral("Earlier"));
        manager.setEnabled(false);
        ASSERT_EQ(awaitCompletion([&](auto done) { manager.saveToPreferences(done); }), std::nullopt);
    }

    // Connects, waits for the attempt's closing line, then lets a few more turns pass so that
    // anything that wrongly follows it would show.
    void connectUntil(const QString &closingLine)
    {
        VPNHelper::shared().setupVPN();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !printed.isEmpty() && printed.last().startsWith(closingLine); }, 5000))
            << printed.join(QLatin1Char('\n')).toStdString();
        runEventLoopTurns(3);
    }

    ClientLoopbackService service;
    QStringList printed;
};

TEST_F(VPNSetupTest, ConnectSavesTheWholeProfileFromTheServiceAndTheSettingsAndBringsTheTunnelUp)
{
    const struct {
        const char *name;
        bool killSwitch;
        bool excludeLocalNetworks;
    } cases[] = {
        {"kill switch on", true, false},
        {"kill switch off, local networks excluded", false, true},
    };
    for (const auto &[name, killSwitch, excludeLocalNetworks] : cases) {
        SCOPED_TRACE(name);
        memorySecretStore().reset();
        printed.clear();
        saveEarlierProfile();
        simulatedVPN().setStatus(VPNStatus::Disconnected);
        Preferences::setKillSwitch(killSwitch);
        Preferences::setExcludeLocalNetworks(excludeLocalNetworks);
        Preferences::setConfigId(42);
        answerConfiguration(42, configurationReply(QStringLiteral("de1.example.net")));
        const qsizetype requestsBefore = service.requestCount();

        connectUntil(QStringLiteral("Add config: Start VPN"));

        EXPECT_EQ(printed, (QStringList{QStringLiteral("addPersonalVPNConfigV2 called"),
                                        QStringLiteral("Attempting to connect to server: de1.example.net"),
                                        QStringLiteral("Add config: Start VPN")}));
        ASSERT_EQ(service.requestCount(), requestsBefore + 1);
        EXPECT_EQ(service.requests().last().target, QByteArray("/api/config/ipsec/42"));
        EXPECT_TRUE(QTest::qWaitFor([] { return simulatedVPN().status() == VPNStatus::Connected; }, 5000));

        EXPECT_EQ(Preferences::vpnUsername(), QStringLiteral("radius-user"));
        EXPECT_EQ(Preferences::vpnPassword(), radiusPassword);
        EXPECT_EQ(Preferences::server(), QStringLiteral("de1.example.net"));
        EXPECT_EQ(memorySecretStore().writeCount(), 3) << "the password reference found the stored password";

        const std::optional<VPNProfile> saved = readSavedProfile();
        ASSERT_TRUE(saved.has_value());
        const auto ikev2 = savedIKEv2(*saved);
        ASSERT_NE(ikev2, nullptr);
        EXPECT_EQ(ikev2->authenticationMethod, IKEv2AuthenticationMethod::None);
        EXPECT_TRUE(ikev2->useExtendedAuthentication);
        EXPECT_EQ(ikev2->serverAddress, QStringLiteral("de1.example.net"));
        EXPECT_EQ(ikev2->remoteIdentifier, QStringLiteral("de1.example.net"));
        EXPECT_EQ(ikev2->username, QStringLiteral("radius-user"));
        ASSERT_TRUE(passwordItemReference().has_value());
        EXPECT_EQ(ikev2->passwordReference, passwordItemReference());
        EXPECT_EQ(memorySecretStore().storedData(bundleIdentifier, QStringLiteral("vpnPassword")),
                  radiusPassword.toUtf8());
        const IKESecurityAssociationParameters expectedParameters{
            IKEEncryptionAlgorithm::AES256GCM, IKEIntegrityAlgorithm::SHA384, DiffieHellmanGroup::Group31};
        EXPECT_EQ(ikev2->ikeSecurityAssociationParameters, expectedParameters);
        EXPECT_EQ(ikev2->childSecurityAssociationParameters, expectedParameters);
        EXPECT_TRUE(ikev2->enablePFS);
        EXPECT_EQ(ikev2->mtu, 1300);
        EXPECT_EQ(ikev2->includeAllNetworks, killSwitch);
        EXPECT_EQ(ikev2->excludeLocalNetworks, excludeLocalNetworks);
        EXPECT_EQ(saved->onDemandRules, std::vector<OnDemandRuleConnect>{OnDemandRuleConnect{OnDemandInterfaceType::Any}});
        EXPECT_EQ(saved->onDemandEnabled, killSwitch);
        EXPECT_EQ(saved->localizedDescription, QStringLiteral("Morvane"));
        EXPECT_TRUE(saved->enabled);

        for (const QString &line : printed)
            EXPECT_FALSE(line.contains(radiusPassword)) << line.toStdString();
    }
}

// With no region chosen the service answers with its error object; such a reply, or one naming no
// server, must leave the stored credentials and the saved profile as they were.
TEST_F(VPNSetupTest, AReplyThatIsNoConfigurationIsAFailedAttemptThatKeepsWhatWasStored)
{
    const struct {
        const char *name;
        ScriptedReply reply;
        QString reason;
    } cases[] = {
        {"error object", ScriptedReply::json(R"({"errors": {"region": "missing"}, "message": "Region not found"})", 404),
         QStringLiteral("Region not found")},
        {"errors beside a server", ScriptedReply::json(R"({"errors": true, "server_domain": "de1.example.net"})", 500),
         QStringLiteral("The reply names no server.")},
        {"no server_domain", ScriptedReply::json(R"({"radius_login": 1234, "radius_password": "pw"})"),
         QStringLiteral("The reply names no server.")},
        {"server_domain not a text", ScriptedReply::json(R"({"radius_login": "u", "server_domain": 7})"),
         QStringLiteral("The reply names no server.")},
        {"empty server_domain", ScriptedReply::json(R"({"radius_login": "u", "server_domain": ""})"),
         QStringLiteral("The reply names no server.")},
        {"server_domain cut by a NUL", ScriptedReply::json(R"({"radius_login": "u", "server_domain": "vpn.e2e.test\u0000evil"})"),
         QStringLiteral("The reply names no server.")},
        {"server_domain a wildcard identity", ScriptedReply::json(R"({"radius_login": "u", "server_domain": "%any"})"),
         QStringLiteral("The reply names no server.")},
        {"server_domain too long to be a host name",
         ScriptedReply::json(QByteArray(R"({"radius_login": "u", "server_domain": ")") + QByteArray(200000, 'a')
                             + QByteArray(R"("})")),
         QStringLiteral("The reply names no server.")},
    };
    for (const auto &[name, reply, reason] : cases) {
        SCOPED_TRACE(name);
        printed.clear();
        memorySecretStore().reset();
        saveEarlierProfile();
        const std::optional<VPNProfile> earlier = readSavedProfile();
        Preferences::setVpnUsername(QStringLiteral("earlier-user"));
        Preferences::setVpnPassword(QStringLiteral("earlier password"));
        Preferences::setServer(QStringLiteral("earlier.example.net"));
        const int writesBefore = memorySecretStore().writeCount();
        service.setReply("/api/config/ipsec/0", reply);

        connectUntil(QStringLiteral("Failed to retrieve IPSec configuration: "));

        EXPECT_EQ(printed, (QStringList{QStringLiteral("addPersonalVPNConfigV2 called"),
                                        QStringLiteral("Failed to retrieve IPSec configuration: ") + reason}));
        EXPECT_EQ(memorySecretStore().writeCount(), writesBefore);
        EXPECT_EQ(Preferences::vpnUsername(), QStringLiteral("earlier-user"));
        EXPECT_EQ(Preferences::vpnPassword(), QStringLiteral("earlier password"));
        EXPECT_EQ(Preferences::server(), QStringLiteral("earlier.example.net"));
        const std::optional<VPNProfile> saved = readSavedProfile();
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(*savedIKEv2(*saved) == *savedIKEv2(*earlier));
        EXPECT_EQ(saved->localizedDescription, QStringLiteral("Earlier"));
        EXPECT_EQ(simulatedVPN().startRequestCount(), 0);
    }
}

// A stop or a removal asked for while the configuration is on its way wins: the late reply
// saves nothing and starts nothing, so a user who logged out is not reconnected behind their back.
TEST_F(VPNSetupTest, AStopOrRemovalWhileTheConfigurationIsOnItsWayWins)
{
    const struct {
        const char *name;
        std::function<void()> stop;
        bool profileRemains;
    } cases[] = {
        {"stop", [] { VPNHelper::shared().stopTunnel(); }, true},
        {"log out: stop, then remove the profile",
         [] {
             VPNHelper::shared().stopTunnel();
             VPNHelper::shared().removeVPNProfile({});
         },
         false},
    };
    for (const auto &[name, stop, profileRemains] : cases) {
        SCOPED_TRACE(name);
        printed.clear();
        saveEarlierProfile();
        simulatedVPN().setStatus(VPNStatus::Disconnected);
        ScriptedReply late = ScriptedReply::json(configurationReply(QStringLiteral("de1.example.net")));
        late.delay = std::chrono::milliseconds(600);
        service.setReply("/api/config/ipsec/0", late);
        const qsizetype requestsBefore = service.requestCount();

        VPNHelper::shared().setupVPN();
        ASSERT_TRUE(service.waitForRequests(requestsBefore + 1));
        stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return printed.last().startsWith(QStringLiteral("Connect abandoned")); }, 5000))
            << printed.join(QLatin1Char('\n')).toStdString();
        runEventLoopTurns(3);

        EXPECT_EQ(simulatedVPN().startRequestCount(), 0);
        EXPECT_NE(simulatedVPN().status(), VPNStatus::Connected);
        EXPECT_NE(Preferences::server(), QStringLiteral("de1.example.net")) << "nothing of the late reply is stored";
        const std::optional<VPNProfile> saved = readSavedProfile();
        EXPECT_EQ(saved.has_value(), profileRemains);
        if (saved) {
            EXPECT_FALSE(saved->onDemandEnabled) << "the kill switch stays off";
            EXPECT_EQ(saved->localizedDescription, QStringLiteral("Earlier"));
        }
    }
}

// A keychain that refuses new items still lets the connect go on with what it holds: here the
// password was stored before, while the server and user name cannot be stored.
TEST_F(VPNSetupTest, KeychainItemsThatCannotBeStoredLeaveTheirProfileFieldsUnset)
{
    Preferences::setVpnPassword(radiusPassword);
    memorySecretStore().failOperation(KeychainOperation::Add, keychainNotAvailable);
    answerConfiguration(0, configurationReply(QStringLiteral("de1.example.net")));

    connectUntil(QStringLiteral("Add config: Start VPN"));

    EXPECT_EQ(printed, (QStringList{QStringLiteral("addPersonalVPNConfigV2 called"),
                                    QStringLiteral("Keychain error for vpnUsername: No keychain is available."),
                                    QStringLiteral("Keychain error for server: No keychain is available."),
                                    QStringLiteral("Attempting to connect to server: Unknown"),
                                    QStringLiteral("Add config: Start VPN")}));
    const std::optional<VPNProfile> saved = readSavedProfile();
    ASSERT_TRUE(saved.has_value());
    const auto ikev2 = savedIKEv2(*saved);
    EXPECT_EQ(ikev2->serverAddress, std::nullopt);
    EXPECT_EQ(ikev2->remoteIdentifier, std::nullopt);
    EXPECT_EQ(ikev2->username, std::nullopt);
    EXPECT_EQ(ikev2->passwordReference, passwordItemReference());
}

TEST_F(VPNSetupTest, AFailedPasswordReferenceAbandonsTheAttemptAndKeepsTheItemsAlreadyStored)
{
    saveEarlierProfile();
    const std::optional<VPNProfile> earlier = readSavedProfile();
    Preferences::setVpnPassword(QStringLiteral("earlier password"));
    memorySecretStore().failOperation(KeychainOperation::Update, keychainInteractionNotAllowed);
    answerConfiguration(0, configurationReply(QStringLiteral("de1.example.net")));

    connectUntil(QStringLiteral("Error setting up password reference: "));

    EXPECT_EQ(printed,
              (QStringList{QStringLiteral("addPersonalVPNConfigV2 called"),
                           QStringLiteral("Keychain error for vpnPassword: User interaction is not allowed."),
                           QStringLiteral("Error setting up password reference: Error Domain=NSOSStatusErrorDomain "
                                          "Code=-25308 \"The operation couldn\u2019t be completed. "
                                          "(NSOSStatusErrorDomain error -25308.)\"")}));
    EXPECT_EQ(Preferences::vpnUsername(), QStringLiteral("radius-user"));
    EXPECT_EQ(Preferences::server(), QStringLiteral("de1.example.net"));
    EXPECT_EQ(simulatedVPN().startRequestCount(), 0);
    const std::optional<VPNProfile> saved = readSavedProfile();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(*savedIKEv2(*saved) == *savedIKEv2(*earlier)) << "nothing was saved";
    EXPECT_EQ(saved->localizedDescription, QStringLiteral("Earlier"));
    EXPECT_TRUE(*std::dynamic_pointer_cast<VPNProtocolIKEv2>(VPNHelper::shared().manager().protocolConfiguration())
                == *savedIKEv2(*earlier))
        << "the profile in memory is still the one loaded";
}

TEST_F(VPNSetupTest, AFailedConfigurationRequestStoresAndSavesNothing)
{
    const QString closedServerPath = ClientLoopbackService::closedServerPath();

    const struct {
        const char *name;
        std::function<void()> arrange;
        QString reason;
    } cases[] = {
        {"no connection", [&] { Client::overrideServerPath(closedServerPath); },
         QStringLiteral("Could not connect to the server.")},
        {"not JSON",
         [&] {
             Client::overrideServerPath(service.url(QStringLiteral("api/")));
             service.setReply("/api/config/ipsec/0", ScriptedReply::text("<html>busy</html>", "text/html"));
         },
         QStringLiteral("The operation couldn\u2019t be completed. (Unknown error error 0.)")},
    };
    for (const auto &[name, arrange, reason] : cases) {
        SCOPED_TRACE(name);
        printed.clear();
        arrange();

        connectUntil(QStringLiteral("Failed to retrieve IPSec configuration: "));

        EXPECT_EQ(printed.first(), QStringLiteral("addPersonalVPNConfigV2 called"));
        EXPECT_EQ(printed.last(), QStringLiteral("Failed to retrieve IPSec configuration: ") + reason);
        EXPECT_EQ(memorySecretStore().writeCount(), 0);
        EXPECT_FALSE(readSavedProfile().has_value());
        EXPECT_EQ(simulatedVPN().startRequestCount(), 0);
    }
}

TEST_F(VPNSetupTest, AFailedProfileLoadSendsNoRequest)
{
    simulatedVPN().injectError(VPNOperation::Load, Error{VPNErrorDomain, 5, QString()});

    connectUntil(QStringLiteral("Error loading VPN preferences: "));

    EXPECT_EQ(printed, QStringList{QStringLiteral(
                           "Error loading VPN preferences: The operation couldn\u2019t be completed. (NEVPNErrorDomain error 5.)")});
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(VPNSetupTest, AFailedSaveStartsNothing)
{
    simulatedVPN().injectError(VPNOperation::Save, vpnError(VPNErrorCode::ConfigurationWriteFailed));
    answerConfiguration(0, configurationReply(QStringLiteral("de1.example.net")));

    connectUntil(QStringLiteral("Save Error:"));

    EXPECT_EQ(printed.last(), QStringLiteral("Save Error:  Error Domain=NEVPNErrorDomain Code=4 "
                                             "\"The VPN configuration could not be written.\""));
    EXPECT_EQ(simulatedVPN().startRequestCount(), 0);
    EXPECT_FALSE(readSavedProfile().has_value());
}

TEST_F(VPNSetupTest, AFailedStartKeepsTheSavedProfileAndTheNextConnectWritesItAfresh)
{
    simulatedVPN().injectError(VPNOperation::Start, vpnError(VPNErrorCode::ConfigurationDisabled));
    answerConfiguration(0, configurationReply(QStringLiteral("de1.example.net")));

    connectUntil(QStringLiteral("Error starting VPN Tunnel: "));

    EXPECT_EQ(printed.last(), QStringLiteral("Error starting VPN Tunnel: Error Domain=NEVPNErrorDomain Code=2 "
                                             "\"The VPN configuration is disabled.\""));
    std::optional<VPNProfile> saved = readSavedProfile();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(savedIKEv2(*saved)->serverAddress, QStringLiteral("de1.example.net"));
    EXPECT_NE(simulatedVPN().status(), VPNStatus::Connected);

    simulatedVPN().injectError(VPNOperation::Start, std::nullopt);
    answerConfiguration(0, configurationReply(QStringLiteral("fr2.example.net")));
    printed.clear();

    connectUntil(QStringLiteral("Add config: Start VPN"));

    EXPECT_EQ(service.requestCount(), 2);
    saved = readSavedProfile();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(savedIKEv2(*saved)->serverAddress, QStringLiteral("fr2.example.net"));
    EXPECT_TRUE(QTest::qWaitFor([] { return simulatedVPN().status() == VPNStatus::Connected; }, 5000));
}

} // namespace
