#include "keychainenvironment.h"

#include "platform/keychain/keychainitems.h"
#include "platform/output/diagnostics.h"
#include "platform/settings/userdefaults.h"
#include "service/preferences.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace morvane;
using Operation = MemorySecretStore::Operation;

namespace {

const QString bundleIdentifier = QStringLiteral(MORVANE_BUNDLE_ID);

std::optional<QByteArray> storedItem(const QString &key)
{
    return test::memorySecretStore().storedData(bundleIdentifier, key);
}

class PrintedLines {
public:
    PrintedLines()
    {
        setDiagnosticsSink([this](const QString &line) { m_lines << line; });
    }
    ~PrintedLines() { setDiagnosticsSink({}); }
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

TEST(Preferences, AFreshInstallationReadsTheDefaultsAndHasNoItems)
{
    EXPECT_TRUE(Preferences::killSwitch());
    EXPECT_TRUE(Preferences::excludeLocalNetworks());
    EXPECT_TRUE(Preferences::compactView());
    EXPECT_EQ(Preferences::countryConnected(), QStringLiteral("VPN"));
    EXPECT_EQ(Preferences::configId(), 0);
    EXPECT_EQ(Preferences::vpnProtocol(), VPNProtocol::Optimal);
    EXPECT_EQ(Preferences::connectedProtocol(), VPNProtocol::Optimal);
    EXPECT_FALSE(Preferences::onboardingShown());
    EXPECT_FALSE(Preferences::termsShown());
    EXPECT_FALSE(Preferences::updated());
    for (const auto &item : {Preferences::token(), Preferences::email(), Preferences::password(),
                             Preferences::server(), Preferences::vpnUsername(), Preferences::vpnPassword()})
        EXPECT_FALSE(item.has_value());
    EXPECT_TRUE(UserDefaults::standard().string(QStringLiteral("KillSwitch")) == std::nullopt)
        << "reading a default must not store it";
}

TEST(Preferences, EachSettingIsStoredUnderItsCaseSensitiveKey)
{
    struct Case {
        QString key;
        std::function<void()> write;
        QString stored;
        std::function<bool()> readsBack;
    };
    const std::vector<Case> cases{
        {"ExcludeLocalNetworks", [] { Preferences::setExcludeLocalNetworks(false); }, "false",
         [] { return !Preferences::excludeLocalNetworks(); }},
        {"KillSwitch", [] { Preferences::setKillSwitch(false); }, "false", [] { return !Preferences::killSwitch(); }},
        {"VPNProtocol", [] { Preferences::setVpnProtocol(VPNProtocol::OpenVPNudp); }, "OpenVPN® UDP",
         [] { return Preferences::vpnProtocol() == VPNProtocol::OpenVPNudp; }},
        {"CountryConnected", [] { Preferences::setCountryConnected(QStringLiteral("Deutschland")); }, "Deutschland",
         [] { return Preferences::countryConnected() == QStringLiteral("Deutschland"); }},
        {"ConnectedVPNProtocol", [] { Preferences::setConnectedProtocol(VPNProtocol::Wireguard); }, "Wireguard®",
         [] { return Preferences::connectedProtocol() == VPNProtocol::Wireguard; }},
        {"CompactView", [] { Preferences::setCompactView(false); }, "false", [] { return !Preferences::compactView(); }},
        {"onboardingShown", [] { Preferences::setOnboardingShown(true); }, "true",
         [] { return Preferences::onboardingShown(); }},
        {"termsShown", [] { Preferences::setTermsShown(true); }, "true", [] { return Preferences::termsShown(); }},
        {"updated", [] { Preferences::setUpdated(true); }, "true", [] { return Preferences::updated(); }},
        {"configId", [] { Preferences::setConfigId(9007199254740993); }, "9007199254740993",
         [] { return Preferences::configId() == 9007199254740993; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        UserDefaults::standard().clear();
        c.write();
        EXPECT_EQ(UserDefaults::standard().object(c.key).toString(), c.stored);
        EXPECT_EQ(UserDefaults::standard().object(c.key.toLower()).isValid(), c.key == c.key.toLower());
        EXPECT_TRUE(c.readsBack());
    }
}

TEST(Preferences, AStoredProtocolTextReadsOnlyWhenItIsExactlyARawValue)
{
    const std::vector<std::pair<QString, VPNProtocol>> cases{
        {QStringLiteral("IPSecIKEv2"), VPNProtocol::IKEv2},
        {QStringLiteral("OpenVPN® TCP"), VPNProtocol::OpenVPNtcp},
        {QStringLiteral("OpenVPN UDP"), VPNProtocol::Optimal},
        {QStringLiteral("ipsecikev2"), VPNProtocol::Optimal},
        {QStringLiteral("IKEv2"), VPNProtocol::Optimal},
        {QString(), VPNProtocol::Optimal},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        UserDefaults::standard().setObject(stored, QStringLiteral("VPNProtocol"));
        UserDefaults::standard().setObject(stored, QStringLiteral("ConnectedVPNProtocol"));
        EXPECT_EQ(Preferences::vpnProtocol(), expected);
        EXPECT_EQ(Preferences::connectedProtocol(), expected);
    }
}

TEST(Preferences, EachKeychainItemIsBoundToItsKeyUnderTheBundleIdentifier)
{
    struct Case {
        QString key;
        std::function<void(const std::optional<QString> &)> write;
        std::function<std::optional<QString>()> read;
    };
    const std::vector<Case> cases{
        {"token", Preferences::setToken, Preferences::token},
        {"email", Preferences::setEmail, Preferences::email},
        {"password", Preferences::setPassword, Preferences::password},
        {"server", Preferences::setServer, Preferences::server},
        {"vpnUsername", Preferences::setVpnUsername, Preferences::vpnUsername},
        {"vpnPassword", Preferences::setVpnPassword, Preferences::vpnPassword},
    };
    EXPECT_EQ(Preferences::defaultKeychain().service(), bundleIdentifier);
    EXPECT_EQ(Preferences::keychainGroupName, bundleIdentifier);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        c.write(QStringLiteral("value of ") + c.key);
        EXPECT_EQ(storedItem(c.key), (QStringLiteral("value of ") + c.key).toUtf8());
        EXPECT_EQ(c.read(), QStringLiteral("value of ") + c.key);
    }
}

TEST(Preferences, NoValueRemovesTheItemWhileTheEmptyStringKeepsAnEmptyOne)
{
    Preferences::setEmail(QStringLiteral("user@example.com"));
    Preferences::setEmail(QString());
    EXPECT_EQ(Preferences::email(), QString());
    EXPECT_EQ(storedItem(QStringLiteral("email")), QByteArray());

    Preferences::setEmail(std::nullopt);
    EXPECT_FALSE(Preferences::email().has_value());
    EXPECT_FALSE(storedItem(QStringLiteral("email")).has_value());

    PrintedLines printed;
    Preferences::setEmail(std::nullopt);
    EXPECT_TRUE(printed.lines().isEmpty()) << "removing a missing item is not an error";
}

TEST(Preferences, ARefusedKeychainWritePrintsExactlyOneLineAndKeepsTheOldItem)
{
    struct Case {
        const char *name;
        Operation failing;
        std::optional<QString> written;
    };
    const std::vector<Case> cases{
        {"update refused", Operation::Update, QStringLiteral("new@example.com")},
        {"removal refused", Operation::Delete, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::memorySecretStore().reset();
        Preferences::setEmail(QStringLiteral("old@example.com"));
        test::memorySecretStore().failOperation(c.failing, keychainInteractionNotAllowed);

        PrintedLines printed;
        Preferences::setEmail(c.written);
        EXPECT_EQ(printed.lines(), QStringList{QStringLiteral("Keychain error for email: User interaction is not allowed.")});
        EXPECT_EQ(storedItem(QStringLiteral("email")), QByteArray("old@example.com"));
    }
}

TEST(Preferences, AFailedFirstWriteLeavesNoItemAndNamesTheKey)
{
    test::memorySecretStore().failOperation(Operation::Add, keychainNotAvailable);
    PrintedLines printed;
    Preferences::setVpnPassword(QStringLiteral("tunnel secret"));
    ASSERT_EQ(printed.lines().size(), 1);
    EXPECT_EQ(printed.lines().front(), QStringLiteral("Keychain error for vpnPassword: No keychain is available."));
    EXPECT_FALSE(printed.lines().front().contains(QStringLiteral("tunnel secret")));
    EXPECT_FALSE(Preferences::vpnPassword().has_value());
}

} // namespace
